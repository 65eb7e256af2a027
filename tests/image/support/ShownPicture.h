// Pictures of a test's own for imgsend to send (as a binary PPM, which
// keeps the image codecs out of the tests), and finding what a window shows
// of them on a screenshot.
#ifndef TESTS_IMAGE_SUPPORT_SHOWNPICTURE_H
#define TESTS_IMAGE_SUPPORT_SHOWNPICTURE_H

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <stdexcept>
#include <string>

namespace image_test
{
  inline void writePpm(const std::string& path, const cv::Mat& bgr)
  {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << rgb.cols << " " << rgb.rows << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data),
              static_cast<std::streamsize>(rgb.total() * 3));
    if (!out)
      throw std::runtime_error("cannot write " + path);
  }

  // Where inside `area` of screen the picture `expected` (BGR, 8-bit) is
  // shown at its own size, with a root-mean-square difference of at most
  // tolerance per channel value.
  inline boost::optional<cv::Rect> findPicture(const cv::Mat& screen, const cv::Rect& area,
                                               const cv::Mat& expected, double tolerance = 2.0)
  {
    const cv::Mat region = screen(area & cv::Rect(0, 0, screen.cols, screen.rows));
    if (region.cols < expected.cols || region.rows < expected.rows)
      return boost::none;
    cv::Mat scores;
    cv::matchTemplate(region, expected, scores, cv::TM_SQDIFF);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(scores, &best, nullptr, &at);
    if (best > tolerance * tolerance * static_cast<double>(expected.total() * 3))
      return boost::none;
    return cv::Rect(area.x + at.x, area.y + at.y, expected.cols, expected.rows);
  }

  // The smallest rectangle of `area` holding every strongly coloured pixel
  // (channels far apart: not the grey of window decorations) of a patch at
  // least 25 pixels across (not a toolbar icon); empty when there is none.
  inline cv::Rect colouredBox(const cv::Mat& screen, const cv::Rect& area)
  {
    const cv::Mat region = screen(area & cv::Rect(0, 0, screen.cols, screen.rows));
    cv::Mat channels[3];
    cv::split(region, channels);
    cv::Mat high = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    cv::Mat low = cv::min(cv::min(channels[0], channels[1]), channels[2]);
    cv::Mat coloured = (high - low) > 120;
    cv::morphologyEx(coloured, coloured, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(25, 25)));
    const cv::Rect box = cv::boundingRect(coloured);
    return box.empty() ? box : box + area.tl();
  }
} // namespace image_test

#endif // TESTS_IMAGE_SUPPORT_SHOWNPICTURE_H
