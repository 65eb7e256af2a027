/*
 * Ties the pixel format names to their enum values and OpenCV matrix types, and converts 8-bit BGR
 * pictures into them. The lookups search one shared table, while the conversion has its own
 * switch.
 */
#include "imgsend/PixelFormat.h"

#include <opencv2/imgproc.hpp>

namespace imgsend
{
  namespace
  {
    struct FormatEntry
    {
      const char* name;
      PixelFormat format;
      int matType;
    };

    // A new format needs a row here and a case in convertFromBgr.
    const FormatEntry formats[] = {
      {"gray8", PixelFormat::Gray8, CV_8UC1},      {"bgr8", PixelFormat::Bgr8, CV_8UC3},
      {"bgra8", PixelFormat::Bgra8, CV_8UC4},      {"gray16", PixelFormat::Gray16, CV_16UC1},
      {"float32", PixelFormat::Float32, CV_32FC1},
    };
  } // namespace

  boost::optional<PixelFormat> parsePixelFormat(const std::string& name)
  {
    for (const FormatEntry& entry : formats)
      if (name == entry.name)
        return entry.format;
    return boost::none;
  }

  std::string pixelFormatNames()
  {
    std::string names;
    for (const FormatEntry& entry : formats)
      names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
  }

  int matTypeOf(PixelFormat format)
  {
    for (const FormatEntry& entry : formats)
      if (entry.format == format)
        return entry.matType;
    // Reached by an enum value that has no row above.
    return CV_8UC3;
  }

  cv::Mat convertFromBgr(const cv::Mat& bgr, PixelFormat format)
  {
    cv::Mat out;
    switch (format)
      {
      case PixelFormat::Bgr8:
        // Shares the caller's pixels instead of copying them; the other cases return a new buffer.
        return bgr;
      case PixelFormat::Bgra8:
        cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
        return out;
      case PixelFormat::Gray8:
        cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
        return out;
      case PixelFormat::Gray16:
        cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
        // 255 * 257 = 65535, so 8-bit white becomes exactly 16-bit white.
        out.convertTo(out, CV_16U, 257.0);
        return out;
      case PixelFormat::Float32:
        cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
        // Maps 0 to 255 onto 0.0 to 1.0.
        out.convertTo(out, CV_32F, 1.0 / 255.0);
        return out;
      }
    return bgr;
  }
} // namespace imgsend
