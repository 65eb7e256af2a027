/*
 * Turns a received matrix into the picture to display. normalizedForDisplay masks out non-finite
 * values, stretches the remaining range to 8 bits and may colour it; withStatusLine draws on a
 * copy, in whatever depth it is given; placeholderPicture needs only a text. The functions keep no
 * state between calls. The viewer stretches first and adds the status line afterwards, so the
 * text's black and white never enter the measured range.
 */
#include "detail/ShownImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>

namespace frameview
{
  namespace detail
  {
    namespace
    {
      const int font = cv::FONT_HERSHEY_SIMPLEX;

      bool isDeep(int depth)
      {
        return depth == CV_16U || depth == CV_16S || depth == CV_32S || depth == CV_32F ||
               depth == CV_64F;
      }

      // Where values are finite; every element for an integer image.
      cv::Mat finiteMask(const cv::Mat& values)
      {
        // NaN fails the comparison and infinity exceeds the limit, so both get mask 0.
        if (values.depth() == CV_32F)
          return cv::abs(values) <= FLT_MAX;
        if (values.depth() == CV_64F)
          return cv::abs(values) <= DBL_MAX;
        return cv::Mat(values.size(), CV_8U, cv::Scalar(255));
      }

      // White in the image's own depth, as HighGUI shows it.
      double whiteOf(int depth)
      {
        switch (depth)
          {
          case CV_8S:
            return 127;
          case CV_16U:
            return 65535;
          case CV_16S:
            return 32767;
          case CV_32S:
            return 2147483647.0;
          case CV_32F:
          case CV_64F:
            return 1.0;
          default:
            return 255;
          }
      }

      // The largest scale at which text fits into width, at most 1.
      double fittingScale(const std::string& text, int width, int thickness)
      {
        int baseline = 0;
        const cv::Size full = cv::getTextSize(text, font, 1.0, thickness, &baseline);
        if (full.width <= 0)
          return 1.0;
        // Leaves 4 pixels on each side: text 640 wide at scale 1 in an image 328 wide gives 320 /
        // 640 = 0.5. The floor of 0.2 also catches widths below 8; there the text may run past the
        // edge.
        return std::max(0.2, std::min(1.0, (width - 8) / static_cast<double>(full.width)));
      }
    } // namespace

    cv::Mat normalizedForDisplay(const cv::Mat& image, const Normalization& normalization)
    {
      // The result then shares its pixels with image, so a caller must not draw into it.
      if (!normalization.enabled || image.empty() || !isDeep(image.depth()))
        return image;
      // All channels share one range, so colours keep their balance.
      const cv::Mat values = image.reshape(1);
      const cv::Mat finite = finiteMask(values);
      double low = 0, high = 0;
      if (cv::countNonZero(finite) > 0)
        cv::minMaxLoc(values, &low, &high, nullptr, nullptr, finite);
      // With low 100 and high 300 the factor is 1.275 and the offset -127.5, so 100 maps to 0 and
      // 300 to 255. Without a finite value both stay 0, and the zero branch avoids dividing by 0.
      cv::Mat stretched;
      if (high > low)
        values.convertTo(stretched, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
      else
        stretched = cv::Mat::zeros(values.size(), CV_8U);
      // The mask has one entry per channel value, so this must precede the reshape back to the
      // image's channels.
      stretched.setTo(0, ~finite);
      stretched = stretched.reshape(image.channels());
      if (normalization.colourMap >= 0 && image.channels() == 1)
        {
          cv::Mat coloured;
          cv::applyColorMap(stretched, coloured, normalization.colourMap);
          return coloured;
        }
      return stretched;
    }

    cv::Mat withStatusLine(const cv::Mat& image, const std::string& text)
    {
      // normalizedForDisplay may have passed on the received matrix itself; the clone keeps the
      // text out of it.
      cv::Mat marked = image.clone();
      const double scale = fittingScale(text, marked.cols, 1);
      int baseline = 0;
      const cv::Size size = cv::getTextSize(text, font, scale, 1, &baseline);
      const int bandHeight = std::min(marked.rows, size.height + baseline + 8);
      cv::rectangle(marked, cv::Rect(0, 0, marked.cols, bandHeight), cv::Scalar::all(0),
                    cv::FILLED);
      // putText takes the text's bottom-left corner, hence the text height is added to the top
      // margin of 4.
      cv::putText(marked, text, cv::Point(4, 4 + size.height), font, scale,
                  cv::Scalar::all(whiteOf(marked.depth())), 1, cv::LINE_AA);
      return marked;
    }

    cv::Mat placeholderPicture(const std::string& text)
    {
      int baseline = 0;
      const double scale = 0.6;
      const cv::Size size = cv::getTextSize(text, font, scale, 1, &baseline);
      // HighGUI's Qt windows stretch an image lower than about 70 rows.
      const int height = std::max(100, size.height + baseline + 40);
      cv::Mat picture(height, size.width + 40, CV_8UC3, cv::Scalar(48, 48, 48));
      cv::putText(picture, text, cv::Point(20, (height + size.height) / 2), font, scale,
                  cv::Scalar(230, 230, 230), 1, cv::LINE_AA);
      return picture;
    }
  } // namespace detail
} // namespace frameview
