// From a received image message to the JPEG a browser shows: the message's
// CDR octets decoded, its pixels made an 8-bit picture the way frame_view
// shows them, and that picture encoded.
#ifndef RTWEB_IMAGEPICTURE_H
#define RTWEB_IMAGEPICTURE_H

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

#include "image_port/ImageReader.h"
#include "tools/Result.h"

namespace rtweb
{
  struct ReceivedImage
  {
    cv::Mat pixels;        // as sent: any depth, 1, 3 or 4 channels
    unsigned long sec = 0; // the sender's time stamp
    unsigned long nsec = 0;
  };

  // Decodes the little-endian CDR octets of an RTC::Timed_cvMat. The pixels
  // come from the message itself or, for an image sent through shared
  // memory, from the sender's object, read by `reader` (the image port's
  // reader, one per thread). A failure names what is wrong: octets that are
  // no image, a channel count that cannot be shown, a pixel count that does
  // not match the size, a segment or object that cannot be read.
  tools::Result<ReceivedImage> decodeImageMessage(const std::vector<unsigned char>& cdr,
                                                  USM::ImageReader& reader);

  // How the picture of a deep image is made: "off" (frame_view's default:
  // 16-bit values scaled to 8 bits, floats from 0..1), "on"/"grey" (stretched
  // from the image's own smallest to largest value) or one of frame_view's
  // colour map names. Empty when the text is none of them.
  struct PictureStyle
  {
    bool stretch = false;
    int colourMap = -1; // an OpenCV colour map, or -1 for grey
  };
  tools::Result<PictureStyle> parsePictureStyle(const std::string& normalize);

  // An 8-bit picture of image with 1 or 3 channels (alpha dropped).
  cv::Mat pictureOf(const cv::Mat& image, const PictureStyle& style);

  // The picture as JPEG of the quality (1..100), scaled down to width when
  // it is wider (0: as it is).
  std::vector<unsigned char> encodeJpeg(const cv::Mat& picture, int quality, int width);
} // namespace rtweb

#endif // RTWEB_IMAGEPICTURE_H
