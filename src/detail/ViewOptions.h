// How the viewer presents the images it receives, from the text of its
// parameters "fit", "overlay", "normalize" and "placeholder". Every option
// is off by default; with all of them off an image is shown as received.
#ifndef FRAMEVIEW_DETAIL_VIEWOPTIONS_H
#define FRAMEVIEW_DETAIL_VIEWOPTIONS_H

#include <opencv2/core/types.hpp>

#include <string>
#include <vector>

namespace frameview
{
  namespace detail
  {
    // The parameters as they are set.
    struct ViewTexts
    {
      std::string fit;         // "off" or "WxH", the largest window
      std::string overlay;     // a switch
      std::string normalize;   // "off", "grey" or a colour map name
      std::string placeholder; // a switch

      bool operator==(const ViewTexts& other) const;
      bool operator!=(const ViewTexts& other) const { return !(*this == other); }
    };

    struct Normalization
    {
      bool enabled;
      // An OpenCV colour map (cv::COLORMAP_*), or -1 for grey.
      int colourMap;
    };

    struct ViewOptions
    {
      // Empty: the window takes each image's own size.
      cv::Size fitBound;
      bool overlay;
      Normalization normalize;
      bool placeholder;
    };

    struct ParsedView
    {
      ViewOptions options;
      // One message per parameter whose text is not understood; that option
      // stays off.
      std::vector<std::string> faults;
    };

    ParsedView parseViewOptions(const ViewTexts& texts);

    // The largest size within bound with the aspect ratio of image; image's
    // own size when it fits already.
    cv::Size fittedSize(const cv::Size& image, const cv::Size& bound);
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_VIEWOPTIONS_H
