// The picture the viewer hands to the display, made from a received image
// without changing it: a linear stretch of deep images, a status line, and
// the picture shown while no image has arrived.
#ifndef FRAMEVIEW_DETAIL_SHOWNIMAGE_H
#define FRAMEVIEW_DETAIL_SHOWNIMAGE_H

#include "detail/ViewOptions.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace frameview
{
  namespace detail
  {
    // A 16-bit, 32-bit or floating-point image stretched linearly from its
    // own smallest to its largest finite value onto 0..255 (8-bit), through
    // the colour map when one is set and the image has one channel; NaN and
    // infinite values become 0, an image of one value all 0. Any other
    // image, or normalization off: image itself.
    cv::Mat normalizedForDisplay(const cv::Mat& image, const Normalization& normalization);

    // A copy of image with text on a dark band across its top.
    cv::Mat withStatusLine(const cv::Mat& image, const std::string& text);

    // A small picture saying text, for a window that waits for images.
    cv::Mat placeholderPicture(const std::string& text);
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_SHOWNIMAGE_H
