// Finding imgsend's test pattern on a screenshot and reading the frame
// counter it shows. Header-only: only tests that link imgsend_lib include
// it.
#ifndef TEST_SUPPORT_SHOWNPATTERN_H
#define TEST_SUPPORT_SHOWNPATTERN_H

#include "imgsend/TestPattern.h"

#include "image/support/ShownPicture.h"
#include "image/support/VirtualDisplay.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals

namespace test_support
{
  // The counter of the pattern of `size` shown inside `area` of `screen`,
  // when the area holds exactly such a frame (every pixel within a small
  // tolerance of the rendered one).
  inline boost::optional<std::uint32_t>
  shownPatternCounter(const cv::Mat& screen, const cv::Rect& area, const cv::Size& size)
  {
    const cv::Rect onScreen = area & cv::Rect(0, 0, screen.cols, screen.rows);
    const cv::Range still = imgsend::staticBandRows(size.height);
    const cv::Mat band = imgsend::renderTestPattern(0, size.width, size.height).rowRange(still);
    if (onScreen.height < size.height)
      return boost::none;
    // A mean squared difference of at most 4 per pixel.
    const boost::optional<cv::Rect> found =
      image_test::findPicture(screen, onScreen, band, std::sqrt(4.0 / 3.0));
    if (!found)
      return boost::none;
    const cv::Rect picture(found->x, found->y - still.start, size.width, size.height);
    if ((picture & onScreen) != picture)
      return boost::none;
    const cv::Mat shown = screen(picture);
    const auto counter = imgsend::decodeFrameCounter(shown);
    if (!counter || cv::norm(shown, imgsend::renderTestPattern(*counter, size.width, size.height),
                             cv::NORM_INF) > 8)
      return boost::none;
    return *counter;
  }

  // The counter shown in a viewable window named windowName, if any shows
  // the pattern of `size`.
  inline boost::optional<std::uint32_t> counterOnScreen(const image_test::VirtualDisplay& display,
                                                        const std::string& windowName,
                                                        const cv::Size& size)
  {
    for (const image_test::XWindow& window : display.viewableWindows(windowName))
      if (boost::optional<std::uint32_t> counter =
            shownPatternCounter(display.screenshot(), window.area, size))
        return counter;
    return boost::none;
  }
} // namespace test_support

using test_support::counterOnScreen;
using test_support::shownPatternCounter;

#endif
