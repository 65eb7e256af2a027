// From an image message to the browser's picture: every pixel format imgsend
// sends decodes and becomes the picture frame_view would show, deep images
// through frame_view's normalisation; messages that cannot be shown are
// refused with the reason.
#include "rtweb/ImagePicture.h"

#include "Timed_cvMat.hh"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "imgsend/PixelFormat.h"
#include "imgsend/TestPattern.h"
#include "support/TestOrb.h"

namespace
{
  // At 64 by 48 an 8-bit BGR image has 64 * 48 * 3 = 9216 bytes. The refusal test expects 9215 and
  // "64x48" in an error text, so changing the size means changing that text.
  const int width = 64;
  const int height = 48;

  // Packs a matrix into a message with its pixels inline and a fixed timestamp that
  // pictureOfFormat checks after decoding.
  RTC::Timed_cvMat messageOf(const cv::Mat& pixels)
  {
    RTC::Timed_cvMat message;
    message.tm.sec = 1700000000;
    message.tm.nsec = 123;
    message.data.mat_type = pixels.type();
    message.data.width = static_cast<CORBA::UShort>(pixels.cols);
    message.data.height = static_cast<CORBA::UShort>(pixels.rows);
    // Bits for a whole pixel, not per channel: 24 for 8-bit BGR, 16 for Gray16.
    message.data.bpp = static_cast<CORBA::UShort>(pixels.elemSize() * 8);
    message.data.is_shared = false;
    const std::size_t bytes = pixels.total() * pixels.elemSize();
    message.data.data.length(static_cast<CORBA::ULong>(bytes));
    // One copy of the whole block is right only for a matrix without gaps between its rows. The
    // sequence is given its length first so that the buffer has room.
    std::memcpy(message.data.data.get_buffer(), pixels.data, bytes);
    return message;
  }

  // The ORB's code sets are those of the server's streams, which decode
  // the messages only once it runs.
  std::vector<unsigned char> cdrOf(const RTC::Timed_cvMat& message)
  {
    testOrb();
    cdrMemoryStream out;
    // True selects little-endian output whatever the host's own order is; it has to be set before
    // the message is written.
    out.setByteSwapFlag(true);
    message >>= out;
    const auto* begin = static_cast<const unsigned char*>(out.bufPtr());
    // The bytes are copied because the stream's buffer goes away with the stream.
    return std::vector<unsigned char>(begin, begin + out.bufSize());
  }

  // Gives the largest difference of any channel of any pixel, so a single wrong pixel shows where
  // a mean would hide it. The matrices must agree in size and type, which the callers assert
  // first.
  double largestDifference(const cv::Mat& a, const cv::Mat& b)
  {
    return cv::norm(a, b, cv::NORM_INF);
  }

  // Takes the test pattern the whole way: converted to the format, packed, serialised, decoded and
  // turned into a picture in the given style.
  cv::Mat pictureOfFormat(imgsend::PixelFormat format, const std::string& normalize)
  {
    USM::ImageReader reader;
    const cv::Mat pattern = imgsend::renderTestPattern(7, width, height);
    const auto received =
      rtweb::decodeImageMessage(cdrOf(messageOf(imgsend::convertFromBgr(pattern, format))), reader);
    // The fatal gtest assertions cannot be used in a function that returns a value, so the failure
    // is recorded and an empty matrix is returned.
    EXPECT_TRUE(received.ok()) << received.error();
    if (!received.ok())
      return {};
    EXPECT_EQ(received.value().sec, 1700000000u);
    EXPECT_EQ(received.value().nsec, 123u);
    const auto style = rtweb::parsePictureStyle(normalize);
    EXPECT_TRUE(style.ok()) << style.error();
    return rtweb::pictureOf(received.value().pixels, style.value());
  }

  TEST(RtwebImagePicture, EveryFormatImgsendSendsShowsAsFrameViewShowsIt)
  {
    const cv::Mat pattern = imgsend::renderTestPattern(7, width, height);
    cv::Mat grey;
    cv::cvtColor(pattern, grey, cv::COLOR_BGR2GRAY);
    // The expected images are held by reference, so pattern and grey must be complete before the
    // table is used. Bgra8 is expected back with three channels, and the two deep formats as 8-bit
    // grey.
    const struct
    {
      imgsend::PixelFormat format;
      const cv::Mat& expected;
    } cases[] = {
      {imgsend::PixelFormat::Bgr8, pattern}, {imgsend::PixelFormat::Bgra8, pattern},
      {imgsend::PixelFormat::Gray8, grey},   {imgsend::PixelFormat::Gray16, grey},
      {imgsend::PixelFormat::Float32, grey},
    };
    for (const auto& c : cases)
      {
        const cv::Mat picture = pictureOfFormat(c.format, "off");
        ASSERT_EQ(picture.type(), c.expected.type()) << static_cast<int>(c.format);
        ASSERT_EQ(picture.size(), c.expected.size());
        // One level of 255 is allowed for rounding in the conversions.
        EXPECT_LE(largestDifference(picture, c.expected), 1.0) << static_cast<int>(c.format);
      }
  }

  TEST(RtwebImagePicture, DeepImagesTakeFrameViewsNormalisation)
  {
    const cv::Mat pattern = imgsend::renderTestPattern(7, width, height);
    cv::Mat grey;
    cv::cvtColor(pattern, grey, cv::COLOR_BGR2GRAY);
    double low = 0, high = 0;
    cv::minMaxLoc(grey, &low, &high);
    cv::Mat stretched;
    // A linear stretch that sends the darkest value to 0 and the brightest to 255. With low 20 and
    // high 220 the factor is 1.275 and the offset -25.5, so 120 becomes 127.5 before rounding. It
    // needs high to be greater than low.
    grey.convertTo(stretched, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
    cv::Mat jet;
    cv::applyColorMap(stretched, jet, cv::COLORMAP_JET);

    const cv::Mat colourMapped = pictureOfFormat(imgsend::PixelFormat::Gray16, "jet");
    ASSERT_EQ(colourMapped.type(), CV_8UC3);
    // The jet map moves a channel by about 4 for one grey level, so the 2 levels allowed for the
    // grey picture below correspond to about 8 here.
    EXPECT_LE(largestDifference(colourMapped, jet), 8.0);
    const cv::Mat greyStretched = pictureOfFormat(imgsend::PixelFormat::Gray16, "on");
    ASSERT_EQ(greyStretched.type(), CV_8UC1);
    EXPECT_LE(largestDifference(greyStretched, stretched), 2.0);
    EXPECT_FALSE(rtweb::parsePictureStyle("sepia").ok());
  }

  TEST(RtwebImagePicture, MessagesThatCannotBeShownAreRefusedWithTheReason)
  {
    USM::ImageReader reader;
    const cv::Mat pattern = imgsend::renderTestPattern(7, width, height);
    RTC::Timed_cvMat shared = messageOf(pattern);
    shared.data.is_shared = true;
    // The test creates no segment of this name, and the message carries no pixels to fall back on.
    shared.data.name = "segment_x";
    shared.data.data.length(0);
    RTC::Timed_cvMat short_ = messageOf(pattern);
    // One byte short of the 9216 that the stated size and type call for.
    short_.data.data.length(short_.data.data.length() - 1);
    // The byte count of this message is consistent, so the channel count is what gets it refused.
    RTC::Timed_cvMat twoChannels = messageOf(cv::Mat(height, width, CV_8UC2, cv::Scalar::all(1)));
    std::vector<unsigned char> truncated = cdrOf(messageOf(pattern));
    // Cuts the serialised message off after 20 bytes, long before its pixels end.
    truncated.resize(20);
    const struct
    {
      std::vector<unsigned char> cdr;
      const char* reason;
    } cases[] = {
      {cdrOf(shared), "shared-memory segment 'segment_x'"},
      {cdrOf(short_), "pixel byte count 9215 does not match 64x48"},
      {cdrOf(twoChannels), "2 channels"},
      {truncated, "no image"},
    };
    for (const auto& c : cases)
      {
        const auto received = rtweb::decodeImageMessage(c.cdr, reader);
        ASSERT_FALSE(received.ok()) << c.reason;
        EXPECT_NE(received.error().find(c.reason), std::string::npos) << received.error();
      }
  }

  TEST(RtwebImagePicture, JpegIsScaledDownToTheWidthAskedForOnly)
  {
    const cv::Mat pattern = imgsend::renderTestPattern(7, width, height);
    // 0 asks for no scaling and 640 is wider than the picture, so both keep 64 by 48; 32 gives 32
    // by 24.
    for (const int asked : {0, 32, 640})
      {
        const cv::Mat decoded =
          cv::imdecode(rtweb::encodeJpeg(pattern, 90, asked), cv::IMREAD_COLOR);
        const int expected = asked > 0 && asked < width ? asked : width;
        EXPECT_EQ(decoded.cols, expected) << asked;
        // The height follows the width in proportion: 48 * 32 / 64 = 24, with no remainder for
        // these sizes.
        EXPECT_EQ(decoded.rows, height * expected / width) << asked;
      }
  }
} // namespace
