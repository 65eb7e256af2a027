// The pixel formats imgsend sends, and conversion of a BGR picture to them.
#ifndef IMGSEND_PIXELFORMAT_H
#define IMGSEND_PIXELFORMAT_H

#include <opencv2/core/mat.hpp>

#include <boost/optional.hpp>
#include <string>

namespace imgsend
{
  enum class PixelFormat
  {
    Gray8,
    Bgr8,
    Bgra8,
    Gray16,
    Float32
  };

  // "gray8", "bgr8", "bgra8", "gray16", "float32"; empty for another name.
  boost::optional<PixelFormat> parsePixelFormat(const std::string& name);
  // The names parsePixelFormat accepts, comma-separated.
  std::string pixelFormatNames();

  // The OpenCV matrix type of the format (CV_8UC1, CV_8UC3, ...).
  int matTypeOf(PixelFormat format);

  // bgr (CV_8UC3) in the format: grey by luminance; 16-bit values scaled
  // by 257 and float values by 1/255, so full white stays full scale;
  // alpha opaque.
  cv::Mat convertFromBgr(const cv::Mat& bgr, PixelFormat format);
} // namespace imgsend

#endif // IMGSEND_PIXELFORMAT_H
