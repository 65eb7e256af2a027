// imgsend's parts: command-line translation, parameter checks, the test
// pattern and its counter, the slot segment and the picture sources.
#include "support/TestObjects.h"
#include "imgsend/CommandLine.h"
#include "imgsend/FrameSource.h"
#include "imgsend/SenderSettings.h"
#include "imgsend/SlotSegment.h"
#include "imgsend/TestPattern.h"

#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"

#include "support/TempDir.h"

#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/optional/optional_io.hpp>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace bip = boost::interprocess;
using namespace imgsend;

namespace
{
  // The arguments as typed, and the exact list, order included, that the manager should get for
  // them.
  struct CommandLineCase
  {
    std::vector<std::string> args;
    std::vector<std::string> managerArgs;
  };

  // GoogleTest finds this overload through the type's namespace and uses it to show the parameter,
  // which otherwise would appear as raw bytes.
  void PrintTo(const CommandLineCase& c, std::ostream* os)
  {
    if (c.args.empty())
      *os << "no arguments";
    for (std::size_t i = 0; i < c.args.size(); ++i)
      *os << (i == 0 ? "" : " ") << c.args[i];
  }

  class CommandLineTranslation : public ::testing::TestWithParam<CommandLineCase>
  {
  };

  TEST_P(CommandLineTranslation, GivesTheManagerOptions)
  {
    CommandLine line = translateCommandLine(GetParam().args);
    EXPECT_EQ("", line.error);
    EXPECT_FALSE(line.help);
    EXPECT_EQ(GetParam().managerArgs, line.managerArgs);
  }

  // Each of imgsend's own flags turns into a "-o" and a "key:value" with this prefix. One flag may
  // give several pairs: "--size 1920x1080" sets both width and height.
  const std::string key = "Image.imgsend.conf.default.";

  // The cases cover short and long flags, "--flag=value", flags without a value, and a path with a
  // colon, which must stay whole after the first separator. In the last case the manager's own
  // options pass through unchanged.
  INSTANTIATE_TEST_SUITE_P(
    Flags, CommandLineTranslation,
    ::testing::Values(
      CommandLineCase{{}, {}},
      CommandLineCase{{"--size", "1920x1080"},
                      {"-o", key + "width:1920", "-o", key + "height:1080"}},
      CommandLineCase{
        {"-s", "64x48", "-S"},
        {"-o", key + "width:64", "-o", key + "height:48", "-o", key + "transport:shared"}},
      CommandLineCase{{"--format=gray16", "-W", "8"},
                      {"-o", key + "format:gray16", "-o", key + "width:8"}},
      CommandLineCase{{"-i", "/a:b/pic.png", "--inline"},
                      {"-o", key + "source:/a:b/pic.png", "-o", key + "transport:inline"}},
      CommandLineCase{{"-n", "seg", "-N", "4", "-m", "0660", "-r", "0"},
                      {"-o", key + "segment:seg", "-o", key + "slots:4", "-o",
                       key + "segment_mode:0660", "-o", key + "fps:0"}},
      CommandLineCase{
        {"-f", "rtc.conf", "-o", "corba.nameservers:127.0.0.1:5000", "-a", "-d", "-p", "2810"},
        {"-f", "rtc.conf", "-o", "corba.nameservers:127.0.0.1:5000", "-a", "-d", "-p", "2810"}}));

  TEST(CommandLineErrors, AreReportedAndHelpIsRecognised)
  {
    EXPECT_TRUE(translateCommandLine({"--help"}).help);
    EXPECT_TRUE(translateCommandLine({"-h"}).help);
    // The wrong lines are a flag without its value, a size without or with half of its "WxH", an
    // unknown flag, a stray word, and a "-o" with nothing after it. The vector type is spelled out
    // because nested braces have no type to deduce.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"--width"}, {"--size", "1920"}, {"--size", "x5"}, {"--bogus"}, {"word"}, {"-o"}})
      EXPECT_NE("", translateCommandLine(wrong).error) << wrong[0];
  }

  struct RefusedFlag
  {
    std::vector<std::string> args;
    const char* accepted; // part of the message that says what is accepted
  };

  void PrintTo(const RefusedFlag& c, std::ostream* os)
  {
    for (std::size_t i = 0; i < c.args.size(); ++i)
      *os << (i == 0 ? "" : " ") << c.args[i];
  }

  class RefusedFlagValue : public ::testing::TestWithParam<RefusedFlag>
  {
  };

  // A value the component would refuse at activation is refused on the
  // command line already, naming the flag and what it accepts.
  TEST_P(RefusedFlagValue, NamesTheFlagAndTheAcceptedValues)
  {
    const std::string error = translateCommandLine(GetParam().args).error;
    // The flag as typed, without a value attached to it: "--height=70000" gives "--height".
    // Without an '=' find() returns npos, and substr keeps the whole argument, as with "-W".
    const std::string flag = GetParam().args[0].substr(0, GetParam().args[0].find('='));
    EXPECT_NE(std::string::npos, error.find("option " + flag)) << error;
    EXPECT_NE(std::string::npos, error.find(GetParam().accepted)) << error;
  }

  // "0x10" is read as a size of width 0 and height 10, not as a hexadecimal number. In "10x99999"
  // the width is fine and the height alone is refused.
  INSTANTIATE_TEST_SUITE_P(
    Values, RefusedFlagValue,
    ::testing::Values(RefusedFlag{{"-W", "0"}, "from 1 to 65535"},
                      RefusedFlag{{"--height=70000"}, "from 1 to 65535"},
                      RefusedFlag{{"-s", "0x10"}, "from 1 to 65535"},
                      RefusedFlag{{"-s", "10x99999"}, "from 1 to 65535"},
                      RefusedFlag{{"-F", "rgb8"}, "gray8, bgr8, bgra8, gray16, float32"},
                      RefusedFlag{{"-i", ""}, "\"pattern\""},
                      RefusedFlag{{"--transport", "udp"}, "\"inline\" or \"shared\""},
                      RefusedFlag{{"-n", "a/b"}, "without '/'"},
                      RefusedFlag{{"-N", "0"}, "at least 1"}, RefusedFlag{{"-m", "0999"}, "octal"},
                      RefusedFlag{{"--fps=-1"}, "at least 0"},
                      RefusedFlag{{"-r", "fast"}, "at least 0"}));

  TEST(Usage, ListsEveryParameterWithItsDefault)
  {
    const std::string text = usageText("imgsend");
    // Walks the parameter table itself, so a parameter added there is checked without a change
    // here.
    for (int i = 0; i < ParameterCount; ++i)
      {
        EXPECT_NE(std::string::npos, text.find(std::string("--") + parameters[i].longFlag));
        EXPECT_NE(std::string::npos,
                  text.find(std::string("(default: \"") + parameters[i].defaultValue + "\")"));
      }
  }

  // The default of each parameter as text, in table order, the form parseSettings() takes. Tests
  // change single entries of it, so a refusal comes from what they changed.
  ParameterValues defaults()
  {
    ParameterValues values;
    for (int i = 0; i < ParameterCount; ++i)
      values[static_cast<std::size_t>(i)] = parameters[i].defaultValue;
    return values;
  }

  TEST(Settings, DefaultsAreA640x480BgrPatternSentInline)
  {
    // The number passed beside the values ends up in the default segment name, here "imgsend_42",
    // which keeps senders with different numbers apart.
    auto parsed = parseSettings(defaults(), 42);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const SenderSettings& s = parsed.value();
    EXPECT_EQ(640, s.width);
    EXPECT_EQ(480, s.height);
    EXPECT_EQ(PixelFormat::Bgr8, s.format);
    // An empty path is how the settings say that the drawn pattern is the source.
    EXPECT_EQ("", s.picturePath);
    EXPECT_FALSE(s.shared);
    EXPECT_EQ("imgsend_42", s.segmentName);
    EXPECT_EQ(16, s.slots);
    // Octal: read and write for the owner only.
    EXPECT_EQ(0600u, s.segmentMode);
    EXPECT_EQ(30.0, s.fps);
  }

  struct WrongValue
  {
    ParameterIndex parameter;
    const char* value;
  };

  void PrintTo(const WrongValue& c, std::ostream* os)
  {
    *os << parameters[c.parameter].name << "=\"" << c.value << '"';
  }

  class WrongSetting : public ::testing::TestWithParam<WrongValue>
  {
  };

  TEST_P(WrongSetting, IsRefusedNamingTheParameter)
  {
    ParameterValues values = defaults();
    // One default is replaced, so the error has to name this parameter and no other.
    values[GetParam().parameter] = GetParam().value;
    auto parsed = parseSettings(values, 1);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(std::string::npos, parsed.error().find(parameters[GetParam().parameter].name))
      << parsed.error();
  }

  // 65536 is one above the largest width, "12abc" starts as a number but does not end as one, and
  // "0999" has digits that octal lacks.
  INSTANTIATE_TEST_SUITE_P(
    Values, WrongSetting,
    ::testing::Values(WrongValue{WidthParameter, "0"}, WrongValue{WidthParameter, "65536"},
                      WrongValue{HeightParameter, "12abc"}, WrongValue{FormatParameter, "rgb24"},
                      WrongValue{SourceParameter, ""}, WrongValue{TransportParameter, "udp"},
                      WrongValue{SegmentParameter, "a/b"}, WrongValue{SlotsParameter, "0"},
                      WrongValue{SegmentModeParameter, "0999"}, WrongValue{FpsParameter, "-1"},
                      WrongValue{FpsParameter, "fast"}));

  TEST(Settings, RefuseAPatternTooSmallForTheCounterAndAnImageTooBigToAnnounce)
  {
    ParameterValues small = defaults();
    // 16 pixels are too few for the pattern's counter. The limit belongs to the pattern alone, so
    // the same width passes below once a picture file is the source.
    small[WidthParameter] = "16";
    EXPECT_FALSE(parseSettings(small, 1).ok());
    small[SourceParameter] = "picture.png";
    EXPECT_TRUE(parseSettings(small, 1).ok()) << "a picture may be that small";

    // Each side is allowed by itself, but 65535 * 65535 * 4 is about 17.2 * 10^9 bytes, more than
    // a 32-bit length can announce.
    ParameterValues huge = defaults();
    huge[WidthParameter] = "65535";
    huge[HeightParameter] = "65535";
    huge[FormatParameter] = "bgra8";
    EXPECT_FALSE(parseSettings(huge, 1).ok());
  }

  class PatternInFormat : public ::testing::TestWithParam<const char*>
  {
  };

  TEST_P(PatternInFormat, CarriesTheCounterAndMoves)
  {
    const PixelFormat format = *parsePixelFormat(GetParam());
    // No bit set, the lowest, the highest alone, and two mixed values, so that a lost or swapped
    // bit shows up.
    for (std::uint32_t counter : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 12345u})
      {
        cv::Mat frame = convertFromBgr(renderTestPattern(counter, 64, 48), format);
        EXPECT_EQ(matTypeOf(format), frame.type());
        EXPECT_TRUE(frame.isContinuous());
        // Decoding works on the converted frame, so the counter's marks must survive the change to
        // gray, 16-bit or float. A failed decode gives an empty optional, which differs from every
        // counter, 0 included.
        EXPECT_EQ(boost::optional<std::uint32_t>(counter), decodeFrameCounter(frame)) << counter;
      }
    const cv::Mat a = renderTestPattern(3, 64, 48);
    const cv::Mat b = renderTestPattern(4, 64, 48);
    // The rows that do not depend on the bar. Counters 3 and 4 must give equal pixels within them
    // and different ones from still.end down to the last row.
    const cv::Range still = staticBandRows(48);
    EXPECT_EQ(0.0, cv::norm(a.rowRange(still), b.rowRange(still), cv::NORM_INF));
    EXPECT_GT(cv::norm(a.rowRange(still.end, 48), b.rowRange(still.end, 48), cv::NORM_INF), 0.0)
      << "the bar moves";
  }

  INSTANTIATE_TEST_SUITE_P(Formats, PatternInFormat,
                           ::testing::Values("gray8", "bgr8", "bgra8", "gray16", "float32"));

  TEST(Pattern, CounterIsReadableAtFullHdAndNotFromOtherPictures)
  {
    EXPECT_EQ(boost::optional<std::uint32_t>(777u),
              decodeFrameCounter(renderTestPattern(777, 1920, 1080)));
    EXPECT_EQ(boost::none, decodeFrameCounter(cv::Mat(48, 64, CV_8UC3, cv::Scalar(128, 128, 128))));
    // Too small to hold a counter: decoding has to report none instead of reading outside the
    // picture.
    EXPECT_EQ(boost::none, decodeFrameCounter(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 0))));
  }

  // Each test uses a label of its own, so the segments of two tests do not collide.
  std::string segmentName(const char* what)
  {
    return testObjectName(std::string("imgsend_parts_test_") + what);
  }

  TEST(SlotSegment, ReplacesAStaleSegmentAndOffersEverySlotToAReader)
  {
    const std::string name = segmentName("slots");
    {
      // create_only throws if the name is taken. The handle closes at the end of this block, but
      // the object itself stays until it is removed, which leaves a leftover for SlotSegment to
      // replace.
      bip::shared_memory_object stale(bip::create_only, name.c_str(), bip::read_write);
      stale.truncate(100); // not a managed segment at all
    }
    {
      // Three slots of 8 * 4 = 32 bytes, each just large enough for one of the images written
      // below.
      SlotSegment segment(name, 3, 8 * 4, 0600);
      for (int slot = 0; slot < 3; ++slot)
        segment.write(slot, cv::Mat(4, 8, CV_8UC1, cv::Scalar(slot + 1)));

      struct stat info
      {
      };
      // On Linux a POSIX shared memory object appears as a file in /dev/shm, where its access mode
      // can be read.
      ASSERT_EQ(0, ::stat(("/dev/shm/" + name).c_str(), &info));
      // The mask removes the file type bits that st_mode also holds.
      EXPECT_EQ(0600u, info.st_mode & 0777u) << "owner only";

      // Reads back through copyImage(), the receiving side's own code, so that the layout written
      // here is checked against what a reader expects.
      for (int slot = 0; slot < 3; ++slot)
        {
          USM::ImageMessage message{};
          message.isShared = true;
          message.segmentName = name;
          message.memoryIndex = slot;
          // 8 * 4 pixels of one byte each, the full size of a slot.
          message.length = 32;
          message.width = 8;
          message.height = 4;
          message.matType = CV_8UC1;
          cv::Mat mat;
          ASSERT_EQ(USM::ImageCopy::Copied, USM::copyImage(message, mat).outcome);
          // Row 3, column 7 is the last pixel, so the copy must have reached the end of the slot.
          EXPECT_EQ(slot + 1, mat.at<uchar>(3, 7));
        }
    }
    // The segment object went out of scope just above, and the name must have gone with it.
    EXPECT_NE(0, ::access(("/dev/shm/" + name).c_str(), F_OK)) << "removed with its owner";
  }

  TEST(SlotSegment, TakesTheAccessModeItIsGiven)
  {
    const std::string name = segmentName("mode");
    // A mode other than the 0600 of the test before, so a fixed value in SlotSegment would fail
    // here.
    SlotSegment segment(name, 1, 16, 0644);
    struct stat info
    {
    };
    ASSERT_EQ(0, ::stat(("/dev/shm/" + name).c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777u);
  }

  // Starts from parsed defaults and sets the fields directly, so the new values do not pass the
  // checks of parseSettings(). An empty path selects the pattern.
  SenderSettings pictureSettings(const std::string& path, PixelFormat format)
  {
    auto parsed = parseSettings(defaults(), 1);
    SenderSettings settings = parsed.value();
    settings.width = 40;
    settings.height = 30;
    settings.format = format;
    settings.picturePath = path;
    return settings;
  }

  TEST(PictureSource, CyclesAFoldersImagesInNameOrderScaledAndConverted)
  {
    TempDir folder("pictures");
    // b.png is written before a.png, so the order of the frames shows sorting by name and not by
    // creation. Neither file has the 40x30 asked for: one must be shrunk, the other enlarged.
    cv::imwrite(folder.file("b.png"), cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 255)));
    cv::imwrite(folder.file("a.png"), cv::Mat(10, 10, CV_8UC3, cv::Scalar(255, 255, 255)));
    folder.write("notes.txt", "not an image");

    auto made = makeFrameSource(pictureSettings(folder.path(), PixelFormat::Bgr8));
    ASSERT_TRUE(made.ok()) << made.error();
    // The source belongs to the result, so made has to stay alive as long as this reference is
    // used.
    FrameSource& source = *made.value();
    const cv::Vec3b white(255, 255, 255), red(0, 0, 255);
    for (std::uint32_t counter : {0u, 1u, 2u, 3u})
      {
        const cv::Mat& frame = source.frame(counter);
        ASSERT_EQ(cv::Size(40, 30), frame.size());
        // Two images are found, as the text file is skipped. Even counters show a.png, white, and
        // odd ones b.png, whose (0, 0, 255) is red in BGR order. Counters 2 and 3 show that the
        // cycle starts again.
        EXPECT_EQ(counter % 2 == 0 ? white : red, frame.at<cv::Vec3b>(15, 20)) << counter;
      }

    // A path to a single file works as well as a folder, and the 8-bit colour picture comes out as
    // 16-bit gray.
    auto gray = makeFrameSource(pictureSettings(folder.file("b.png"), PixelFormat::Gray16));
    ASSERT_TRUE(gray.ok());
    EXPECT_EQ(CV_16UC1, gray.value()->frame(0).type());
  }

  // The pattern source draws its picture once and redraws only what moves:
  // every frame must still equal the pattern drawn afresh, also when the
  // bar jumps back or the counter loses bits.
  TEST(PatternSource, EachFrameEqualsThePatternDrawnAfresh)
  {
    for (PixelFormat format : {PixelFormat::Bgr8, PixelFormat::Gray16})
      {
        SenderSettings settings = pictureSettings("", format);
        settings.width = 120;
        settings.height = 48;
        auto made = makeFrameSource(settings);
        ASSERT_TRUE(made.ok());
        FrameSource& source = *made.value();
        // From 5 to 6 the bar takes one step; from 119, the last column of a width of 120, to 0 it
        // jumps back. From 0xFFFFFFFF to 2 nearly every bit of the counter has to be cleared.
        for (std::uint32_t counter : {5u, 6u, 119u, 0u, 0xFFFFFFFFu, 2u})
          {
            const cv::Mat expected = convertFromBgr(renderTestPattern(counter, 120, 48), format);
            // The same source draws one frame after the other, so anything left over from the
            // frame before shows as a difference.
            const cv::Mat& frame = source.frame(counter);
            ASSERT_EQ(expected.type(), frame.type());
            EXPECT_EQ(0.0, cv::norm(expected, frame, cv::NORM_INF)) << "frame " << counter;
          }
      }
  }

  TEST(PictureSource, FailsWhenNothingCanBeRead)
  {
    TempDir empty("nopictures");
    empty.write("x.txt", "text");
    // A folder without images and a path that does not exist both come back as a failed result
    // from makeFrameSource(), before any frame is asked for.
    EXPECT_FALSE(makeFrameSource(pictureSettings(empty.path(), PixelFormat::Bgr8)).ok());
    EXPECT_FALSE(
      makeFrameSource(pictureSettings(empty.file("missing.png"), PixelFormat::Bgr8)).ok());
  }
} // namespace
