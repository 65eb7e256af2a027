// How the viewer takes and presents the images it receives, from the text
// of its parameters "fit", "overlay", "normalize", "placeholder" and
// "read". Every option is off by default; with all of them off each
// execution shows the next received image as received.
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
      std::string read;        // "next" or "newest"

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
      // Each execution shows the newest received image and drops the older
      // unread ones; off: the next one, a datum per execution.
      bool newest;
    };

    struct ParsedView
    {
      ViewOptions options;
      // One message per parameter whose text is not understood; that option
      // stays as it was.
      std::vector<std::string> faults;
    };

    // A parameter whose text is not understood keeps its option of
    // `previous`; without one, that option is off.
    ParsedView parseViewOptions(const ViewTexts& texts, const ViewOptions& previous);
    ParsedView parseViewOptions(const ViewTexts& texts);

    // The faults of `now` not among `before`: a refused text is reported
    // when it is set, not again at each later change of another parameter.
    std::vector<std::string> newFaults(const std::vector<std::string>& now,
                                       const std::vector<std::string>& before);

    // What each parameter accepts, as the component publishes it in its
    // hidden configuration set "__constraints__": an enumeration whose items
    // are compared without case, "[0-9]*x[0-9]*" a pattern of sizes, so that
    // a tool refuses a value before the component has to ignore it.
    constexpr const char* fitConstraint = "(off,none,no,false,0,[0-9]*x[0-9]*)";
    constexpr const char* switchConstraint = "(off,on,no,yes,false,true,0,1,none)";
    constexpr const char* normalizeConstraint =
      "(off,none,no,false,0,on,yes,true,1,grey,gray,jet,turbo,viridis,inferno,magma,plasma,"
      "hot,bone)";

    constexpr const char* readConstraint = "(next,newest)";

    // The largest size within bound with the aspect ratio of image; image's
    // own size when it fits already.
    cv::Size fittedSize(const cv::Size& image, const cv::Size& bound);
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_VIEWOPTIONS_H
