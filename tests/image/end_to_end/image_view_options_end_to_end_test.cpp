// The viewer's presentation parameters with the real programs: a window
// fitted to a bound, a status line on a copy of the image, deep images
// stretched onto the grey range, a placeholder before the first image, and
// the newest image read when the sender is faster than the viewer.
// Every option is checked against what the screen shows.
#include "detail/ShownImage.h"
#include "imgsend/TestPattern.h"

#include "image/support/ImagePipeline.h"
#include "image/support/ShownPicture.h"
#include "image/support/VirtualDisplay.h"

#include "support/ImageProcesses.h"
#include "support/ShownPattern.h"
#include "support/TempDir.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <string>
#include <vector>

using image_test::findPicture;
using image_test::ImagePipeline;
using image_test::uniqueSegment;
using image_test::XWindow;

namespace
{
  // A viewer option set on the command line, as rtc.conf or -o does.
  std::vector<std::string> viewerOption(const std::string& name, const std::string& value)
  {
    // For example, "overlay" and "on" give the two arguments -o and
    // Category.frame_view.conf.default.overlay:on.
    return {"-o", "Category.frame_view.conf.default." + name + ":" + value};
  }

  // Four coloured quadrants: cropping, stretching or a lost edge shows.
  cv::Mat quadrants(const cv::Size& size)
  {
    // The whole picture starts red, in BGR order. The three fills below leave red only at the top
    // left, with green at the top right, blue at the bottom left and yellow at the bottom right.
    cv::Mat picture(size, CV_8UC3, cv::Scalar(0, 0, 255));
    // Halves round down, and the right and lower parts take the remainder, so odd sizes are
    // covered to the last row and column.
    const int halfWidth = size.width / 2, halfHeight = size.height / 2;
    picture(cv::Rect(halfWidth, 0, size.width - halfWidth, halfHeight))
      .setTo(cv::Scalar(0, 255, 0));
    picture(cv::Rect(0, halfHeight, halfWidth, size.height - halfHeight))
      .setTo(cv::Scalar(255, 0, 0));
    picture(cv::Rect(halfWidth, halfHeight, size.width - halfWidth, size.height - halfHeight))
      .setTo(cv::Scalar(0, 255, 255));
    return picture;
  }

  // A sender of the picture in `file` at its own size.
  std::vector<std::string> pictureSender(const std::string& file, const cv::Size& size,
                                         const std::vector<std::string>& more = {})
  {
    // Each call asks for a new segment name, so senders do not share one by accident. Extra flags
    // go to the end of the list.
    std::vector<std::string> flags = {
      "--image",   file,
      "--size",    std::to_string(size.width) + "x" + std::to_string(size.height),
      "--segment", uniqueSegment(),
      "--fps",     "10"};
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
  }

  // The area of the one viewable window "image" that shows expected.
  boost::optional<cv::Rect> shownInWindow(const ImagePipeline& pipeline, const cv::Mat& expected,
                                          double tolerance = 2.0)
  {
    // Each window is searched in a fresh screenshot and the first match is returned, in screen
    // coordinates. An empty result means either no window or no matching picture, so callers poll
    // it.
    for (const XWindow& window : pipeline.display.viewableWindows("image"))
      if (boost::optional<cv::Rect> at =
            findPicture(pipeline.display.screenshot(), window.area, expected, tolerance))
        return at;
    return boost::none;
  }

  TEST(ViewerFit, SetAtRunTimeTheWindowStaysWithinTheBoundAndShowsTheWholeImageScaled)
  {
    TempDir dir("view_fit");
    const cv::Size size(1600, 1200);
    const cv::Mat picture = quadrants(size);
    image_test::writePpm(dir.file("quadrants.ppm"), picture);
    ImagePipeline pipeline(pictureSender(dir.file("quadrants.ppm"), size));
    pipeline.connectAndActivate();
    ASSERT_TRUE(pipeline.awaitScreen([&] {
      for (const XWindow& window : pipeline.display.viewableWindows("image"))
        if (image_test::colouredBox(pipeline.display.screenshot(), window.area).size() == size)
          return true;
      return false;
    }))
      << "without fit the image is shown at its own size" << pipeline.diagnostics();

    const cv::Size bound(800, 700);
    pipeline.rtctl({"conf", pipeline.path("frame_view0"), "set", "fit", "800x700"});
    std::vector<XWindow> windows;
    cv::Rect shown;
    ASSERT_TRUE(pipeline.awaitScreen([&] {
      windows = pipeline.display.viewableWindows("image");
      if (windows.size() != 1 || windows[0].area.width > bound.width ||
          windows[0].area.height > bound.height)
        return false;
      shown = image_test::colouredBox(pipeline.display.screenshot(), windows[0].area);
      return shown.width > bound.width / 2;
    }))
      << "no window within " << bound << pipeline.diagnostics();

    // The whole picture, scaled with its aspect ratio kept.
    EXPECT_NEAR(static_cast<double>(size.width) / size.height,
                static_cast<double>(shown.width) / shown.height, 0.02);
    cv::Mat expected;
    cv::resize(picture, expected, shown.size(), 0, 0, cv::INTER_AREA);
    const cv::Mat screen = pipeline.display.screenshot();
    cv::Mat difference;
    cv::absdiff(screen(shown), expected, difference);
    EXPECT_LT(cv::mean(difference)[0] + cv::mean(difference)[1] + cv::mean(difference)[2], 3 * 8.0)
      << "the window does not show the whole image";
  }

  TEST(ViewerOverlay, ALineOfStatusOnlyWhenSetAndTheImageBelowItAsSent)
  {
    TempDir dir("view_overlay");
    const cv::Size size(640, 480);
    const cv::Mat picture = quadrants(size);
    image_test::writePpm(dir.file("quadrants.ppm"), picture);
    ImagePipeline pipeline(pictureSender(dir.file("quadrants.ppm"), size, {"--shared"}),
                           viewerOption("overlay", "on"));
    pipeline.connectAndActivate();

    // Below the status line the picture is as sent; the line itself is a
    // dark band with light text.
    const cv::Range below(40, size.height);
    boost::optional<cv::Rect> lower;
    ASSERT_TRUE(pipeline.awaitScreen(
      [&] { return bool(lower = shownInWindow(pipeline, picture.rowRange(below))); }))
      << pipeline.diagnostics();
    EXPECT_FALSE(shownInWindow(pipeline, picture)) << "no status line drawn";
    const cv::Mat screen = pipeline.display.screenshot();
    const cv::Mat band = screen(cv::Rect(lower->x, lower->y - below.start, size.width, 14));
    cv::Mat grey;
    cv::cvtColor(band, grey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(grey < 40), static_cast<int>(grey.total() / 2)) << "no dark band";
    EXPECT_GT(cv::countNonZero(grey > 150), 20) << "no text on the band";

    pipeline.rtctl({"conf", pipeline.path("frame_view0"), "set", "overlay", "off"});
    EXPECT_TRUE(pipeline.awaitScreen([&] { return bool(shownInWindow(pipeline, picture)); }))
      << "the image without a status line once the option is off";
  }

  // One viewer mode, with the function that computes what the screen should show for it.
  struct NormalizeCase
  {
    const char* value;
    // The shown grey (or colour) of each sent 8-bit value of the ramp.
    cv::Mat (*expected)(const cv::Mat& ramp8);
  };

  std::ostream& operator<<(std::ostream& out, const NormalizeCase& c)
  {
    return out << "normalize " << c.value;
  }

  // imgsend widens each value v to v * 257; HighGUI shows 16 bits / 256.
  cv::Mat asToday(const cv::Mat& ramp8)
  {
    // v * 257 / 256 exceeds v by less than one, so the sent 8-bit values, repeated in three
    // channels, are the expected picture within the tolerance.
    cv::Mat bgr;
    cv::cvtColor(ramp8, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
  }

  // Maps the lowest value to 0 and the highest to 255. For a ramp from 100 to 140 the factor is
  // 255 / 40 = 6.375, so 108 becomes 8 * 6.375 = 51. The ramp needs at least two different values,
  // or the division is by zero.
  cv::Mat stretched(const cv::Mat& ramp8)
  {
    double low = 0, high = 0;
    cv::minMaxLoc(ramp8, &low, &high);
    cv::Mat grey;
    ramp8.convertTo(grey, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
    return asToday(grey);
  }

  cv::Mat stretchedJet(const cv::Mat& ramp8)
  {
    cv::Mat grey, coloured;
    // The stretched ramp has three equal channels, so converting it back to grey keeps its values
    // and gives the colour map a single-channel input.
    cv::cvtColor(stretched(ramp8), grey, cv::COLOR_BGR2GRAY);
    cv::applyColorMap(grey, coloured, cv::COLORMAP_JET);
    return coloured;
  }

  class ViewerNormalize : public ::testing::TestWithParam<NormalizeCase>
  {
  };

  TEST_P(ViewerNormalize, ASixteenBitRampOfANarrowRange)
  {
    // Values 100 to 140 across the width, sent as 16 bits.
    cv::Mat ramp8(120, 410, CV_8UC1);
    for (int x = 0; x < ramp8.cols; ++x)
      {
        const int value = 100 + x / 10; // one grey value per ten columns
        ramp8.col(x).setTo(value);
      }
    TempDir dir("view_normalize");
    image_test::writePpm(dir.file("ramp.ppm"), asToday(ramp8));
    ImagePipeline pipeline(
      pictureSender(dir.file("ramp.ppm"), ramp8.size(), {"--format", "gray16"}),
      viewerOption("normalize", GetParam().value));
    pipeline.connectAndActivate();
    const cv::Mat expected = GetParam().expected(ramp8);
    EXPECT_TRUE(pipeline.awaitScreen([&] { return bool(shownInWindow(pipeline, expected, 2.5)); }))
      << pipeline.diagnostics();
  }

  // The narrow ramp keeps the modes apart: "off" leaves greys 100 to 140, "on" spreads them over 0
  // to 255, and "jet" gives colours.
  INSTANTIATE_TEST_SUITE_P(Modes, ViewerNormalize,
                           ::testing::Values(NormalizeCase{"off", asToday},
                                             NormalizeCase{"on", stretched},
                                             NormalizeCase{"jet", stretchedJet}));

  TEST(ViewerPlaceholder, ASmallWindowUntilTheFirstImageThenTheImage)
  {
    const cv::Size size(640, 480);
    ImagePipeline pipeline({"--size", "640x480", "--segment", uniqueSegment()},
                           viewerOption("placeholder", "on"));
    pipeline.rtctl(
      {"con", pipeline.path("imgsend0") + ":image", pipeline.path("frame_view0") + ":image"});
    pipeline.rtctl({"act", pipeline.path("frame_view0")});

    ASSERT_TRUE(
      pipeline.awaitScreen([&] { return !pipeline.display.viewableWindows("image").empty(); }))
      << "no window before the first image" << pipeline.diagnostics();
    // The window is looked up at every poll: HighGUI may map it before it
    // gives it the placeholder's size.
    const cv::Mat waiting = frameview::detail::placeholderPicture("waiting for images on image");
    std::vector<XWindow> windows;
    EXPECT_TRUE(pipeline.awaitScreen([&] {
      windows = pipeline.display.viewableWindows("image");
      return !windows.empty() &&
             bool(findPicture(pipeline.display.screenshot(), windows[0].area, waiting));
    }))
      << "the window does not say it waits"
      << (windows.empty() ? std::string(" (no window)")
                          : " in its area " + std::to_string(windows[0].area.width) + "x" +
                              std::to_string(windows[0].area.height))
      << pipeline.diagnostics();

    EXPECT_FALSE(counterOnScreen(pipeline.display, "image", size));

    pipeline.rtctl({"act", pipeline.path("imgsend0")});
    EXPECT_TRUE(pipeline.awaitPattern("image", size)) << "the first image replaces the placeholder";
  }

  // A sender far faster than the viewer's executions: reading the newest,
  // each execution shows the latest image and counts the ones it passed
  // over.
  TEST(ViewerRead, NewestDropsTheImagesAnExecutionPassesOverAndCountsThem)
  {
    const cv::Size size(320, 240);
    std::vector<std::string> viewerFlags = viewerOption("read", "newest");
    for (const char* option :
         {"exec_cxt.periodic.rate:5", "logger.file_name:rtc.log", "logger.log_level:DEBUG"})
      viewerFlags.insert(viewerFlags.end(), {"-o", option});
    ImagePipeline pipeline({"--size", "320x240", "--segment", uniqueSegment(), "--fps", "0"},
                           viewerFlags);
    pipeline.connectAndActivate();
    ASSERT_TRUE(pipeline.awaitPattern("image", size)) << pipeline.diagnostics();
    EXPECT_TRUE(pipeline.awaitScreen([&] {
      return test_support::logOf(*pipeline.viewer).find("older image(s) dropped unshown") !=
             std::string::npos;
    }))
      << test_support::logOf(*pipeline.viewer);
  }
} // namespace
