/*
 * Takes an image message to a JPEG in three steps: decodeImageMessage unmarshals it and lets the
 * reader fetch the pixels, pictureOf brings them to 8 bits and at most three channels, encodeJpeg
 * shrinks and compresses. No state is kept between calls except in the caller's reader. Bad
 * messages come back as failed Results, whereas OpenCV's errors in the later steps are thrown to
 * the caller.
 */
#include "rtweb/ImagePicture.h"

#include <omniORB4/CORBA.h>

#include "Timed_cvMat.hh"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "detail/ShownImage.h"

namespace rtweb
{
  namespace
  {
    using Decoded = tools::Result<ReceivedImage>;

    // OpenCV keeps the depth and channel count in the type's low 12 bits.
    constexpr long matTypeBits = 0xfff;

    // What HighGUI does with a deep image it is given: the top 8 bits of a
    // 16-bit value, a float's 0..1 onto 0..255.
    cv::Mat eightBitOf(const cv::Mat& image)
    {
      // The result shares the pixels of the argument here; nothing is copied.
      if (image.depth() == CV_8U)
        return image;
      cv::Mat converted;
      switch (image.depth())
        {
        case CV_8S:
          // Signed values are shifted by half the range: -128 becomes 0, 0 becomes 128 and 127
          // becomes 255.
          image.convertTo(converted, CV_8U, 1.0, 128.0);
          break;
        case CV_16U:
          // 25600 becomes 100; 65535 gives 255.996, which rounds to 256 and is saturated to 255.
          image.convertTo(converted, CV_8U, 1.0 / 256.0);
          break;
        case CV_16S:
          image.convertTo(converted, CV_8U, 1.0 / 256.0, 128.0);
          break;
        case CV_32S:
          // The divisor is 2^24, so the smallest value gives -128 and, shifted, 0.
          image.convertTo(converted, CV_8U, 1.0 / 16777216.0, 128.0);
          break;
        default: // CV_32F, CV_64F
          // 0.2 becomes 51; values below 0 or above 1 saturate to 0 or 255.
          image.convertTo(converted, CV_8U, 255.0);
          break;
        }
      return converted;
    }
  } // namespace

  tools::Result<ReceivedImage> decodeImageMessage(const std::vector<unsigned char>& cdr,
                                                  USM::ImageReader& reader)
  {
    RTC::Timed_cvMat message;
    try
      {
        cdrMemoryStream in;
        in.put_octet_array(cdr.data(), static_cast<CORBA::ULong>(cdr.size()));
        // Reading has to start at the first octet put in. Octets that end too early make the
        // unmarshalling throw, which becomes a failure below.
        in.rewindInputPtr();
        in.setByteSwapFlag(true); // little-endian, as the connection asks for
        message <<= in;
      }
    catch (const CORBA::SystemException& failure)
      {
        return Decoded::failure("a message of " + std::to_string(cdr.size()) +
                                " octets is no image: " + failure._name());
      }
    const RTC::cvMat& image = message.data;
    // The mask drops the other flags a cv::Mat keeps in the same integer. Type 16, for instance,
    // is depth 0 (CV_8U) with (16 >> 3) + 1 = 3 channels.
    const int type = static_cast<int>(image.mat_type & matTypeBits);
    const int channels = CV_MAT_CN(type);
    if (channels != 1 && channels != 3 && channels != 4)
      return Decoded::failure("an image of " + std::to_string(channels) +
                              " channels cannot be shown");
    if (image.width == 0 || image.height == 0)
      return Decoded::failure("an image of " + std::to_string(image.width) + "x" +
                              std::to_string(image.height) + " has no pixels to show");
    ReceivedImage received;
    received.sec = message.tm.sec;
    received.nsec = message.tm.nsec;
    // The image port's own checks: the pixel count against the size, the
    // segment and its object read as untrusted memory.
    const USM::ImageRead read = reader.tryRead(USM::imageMessageOf(message), received.pixels);
    if (!read.ok())
      return Decoded::failure(read.error());
    // A read can succeed without copying anything; the later steps need pixels.
    if (read.value() != USM::ImageTaken::Copied)
      return Decoded::failure("a shared image of no pixel octets has nothing to show");
    return Decoded::success(received);
  }

  tools::Result<PictureStyle> parsePictureStyle(const std::string& normalize)
  {
    // Only the third entry is the caller's; the entries go by position, so their order must stay
    // that of parseViewOptions.
    const frameview::detail::ParsedView parsed =
      frameview::detail::parseViewOptions({"off", "off", normalize, "off", "next"});
    if (!parsed.faults.empty())
      return tools::Result<PictureStyle>::failure(parsed.faults.front());
    const frameview::detail::Normalization& normalization = parsed.options.normalize;
    return tools::Result<PictureStyle>::success(
      PictureStyle{normalization.enabled, normalization.colourMap});
  }

  cv::Mat pictureOf(const cv::Mat& image, const PictureStyle& style)
  {
    // Stretching comes before the cut to 8 bits: 16-bit values from 0 to 200 would otherwise all
    // end up as 0 or 1.
    const cv::Mat stretched = frameview::detail::normalizedForDisplay(
      image, frameview::detail::Normalization{style.stretch, style.colourMap});
    cv::Mat picture = eightBitOf(stretched);
    if (picture.channels() == 4)
      {
        cv::Mat bgr;
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
      }
    return picture;
  }

  std::vector<unsigned char> encodeJpeg(const cv::Mat& picture, int quality, int width)
  {
    cv::Mat scaled = picture;
    if (width > 0 && width < picture.cols)
      {
        // Keeps the proportions: 1920x1080 at width 640 gives 1080 * 640 / 1920 = 360. A very flat
        // picture, say 4000x2, would give 0, which resize rejects, hence the minimum of 1.
        const int height = std::max(1, picture.rows * width / picture.cols);
        // scaled shares the picture's pixels until now; as the size differs, resize allocates new
        // ones and the caller's picture stays usable for other widths.
        cv::resize(picture, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
      }
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", scaled, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    return jpeg;
  }
} // namespace rtweb
