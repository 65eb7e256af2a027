/*
 * Turns the viewer's parameter texts into options and works out the size an image gets within a
 * bound. One small parser per parameter ignores case and returns an empty optional for text it
 * does not understand, which is distinct from a value meaning off. parseViewOptions starts from
 * the previous options, overwrites those whose text parsed and adds a message for each of the
 * others. newFaults compares such messages as plain text.
 */
#include "detail/ViewOptions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <boost/optional.hpp>
#include <regex>

namespace frameview
{
  namespace detail
  {
    namespace
    {
      // Larger than any screen; a bound beyond it is a typing error.
      const int largestBound = 32768;

      struct NamedColourMap
      {
        const char* name;
        int colourMap;
      };

      // Names must be lower case, as they are compared with lowered text. Their order is also the
      // order in the fault message, and normalizeConstraint in the header repeats them, so a new
      // entry belongs in both places.
      const NamedColourMap colourMaps[] = {
        {"grey", -1},
        {"gray", -1},
        {"jet", cv::COLORMAP_JET},
        {"turbo", cv::COLORMAP_TURBO},
        {"viridis", cv::COLORMAP_VIRIDIS},
        {"inferno", cv::COLORMAP_INFERNO},
        {"magma", cv::COLORMAP_MAGMA},
        {"plasma", cv::COLORMAP_PLASMA},
        {"hot", cv::COLORMAP_HOT},
        {"bone", cv::COLORMAP_BONE},
      };

      std::string lowered(std::string text)
      {
        // std::tolower is undefined for negative values other than EOF, hence the unsigned char
        // parameter.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
      }

      bool isOff(const std::string& text)
      {
        const std::string value = lowered(text);
        return value.empty() || value == "off" || value == "0" || value == "false" ||
               value == "no" || value == "none";
      }

      boost::optional<bool> parseSwitch(const std::string& text)
      {
        if (isOff(text))
          return false;
        const std::string value = lowered(text);
        if (value == "on" || value == "1" || value == "true" || value == "yes")
          return true;
        return boost::none;
      }

      boost::optional<cv::Size> parseFit(const std::string& text)
      {
        if (isOff(text))
          return cv::Size();
        std::smatch match;
        const std::string value = lowered(text);
        // The whole text has to match, and at most five digits keep std::stoi within int. match
        // points into value, so value has to be a named string that outlives it.
        if (!std::regex_match(value, match, std::regex("([0-9]{1,5})x([0-9]{1,5})")))
          return boost::none;
        const cv::Size bound(std::stoi(match[1].str()), std::stoi(match[2].str()));
        // The pattern still lets "0x480" and "40000x100" through; both are refused here.
        if (bound.width < 1 || bound.height < 1 || bound.width > largestBound ||
            bound.height > largestBound)
          return boost::none;
        return bound;
      }

      boost::optional<Normalization> parseNormalize(const std::string& text)
      {
        if (isOff(text))
          return Normalization{false, -1};
        const std::string value = lowered(text);
        if (value == "on" || value == "1" || value == "true" || value == "yes")
          return Normalization{true, -1};
        for (const NamedColourMap& entry : colourMaps)
          if (value == entry.name)
            return Normalization{true, entry.colourMap};
        return boost::none;
      }

      boost::optional<bool> parseRead(const std::string& text)
      {
        const std::string value = lowered(text);
        // isOff is not used here: "off" or "0" is a fault for this parameter, while empty text
        // means next.
        if (value.empty() || value == "next")
          return false;
        if (value == "newest")
          return true;
        return boost::none;
      }

      // Each name brings its own leading comma, because the message continues from "off, on" to ",
      // grey, gray, jet" and so on.
      std::string colourMapNames()
      {
        std::string names;
        for (const NamedColourMap& entry : colourMaps)
          names += std::string(", ") + entry.name;
        return names;
      }
    } // namespace

    bool ViewTexts::operator==(const ViewTexts& other) const
    {
      return fit == other.fit && overlay == other.overlay && normalize == other.normalize &&
             placeholder == other.placeholder && read == other.read;
    }

    ParsedView parseViewOptions(const ViewTexts& texts)
    {
      return parseViewOptions(
        texts, ViewOptions{cv::Size(), false, Normalization{false, -1}, false, false});
    }

    // Messages quote the refused text, so a different wrong value counts as new: after "abc" for
    // fit, "abd" is returned but "abc" again is not.
    std::vector<std::string> newFaults(const std::vector<std::string>& now,
                                       const std::vector<std::string>& before)
    {
      std::vector<std::string> fresh;
      for (const std::string& fault : now)
        if (std::find(before.begin(), before.end(), fault) == before.end())
          fresh.push_back(fault);
      return fresh;
    }

    ParsedView parseViewOptions(const ViewTexts& texts, const ViewOptions& previous)
    {
      ParsedView parsed{previous, {}};
      // The condition asks whether the optional holds a value, not what that value is, so a switch
      // parsed as false is stored as off and not reported.
      if (boost::optional<cv::Size> fit = parseFit(texts.fit))
        parsed.options.fitBound = *fit;
      else
        parsed.faults.push_back("fit '" + texts.fit + "' is neither off nor WIDTHxHEIGHT (1 to " +
                                std::to_string(largestBound) + " each)");
      if (boost::optional<bool> overlay = parseSwitch(texts.overlay))
        parsed.options.overlay = *overlay;
      else
        parsed.faults.push_back("overlay '" + texts.overlay + "' is neither on nor off");
      if (boost::optional<Normalization> normalize = parseNormalize(texts.normalize))
        parsed.options.normalize = *normalize;
      else
        parsed.faults.push_back("normalize '" + texts.normalize + "' is none of off, on" +
                                colourMapNames());
      if (boost::optional<bool> placeholder = parseSwitch(texts.placeholder))
        parsed.options.placeholder = *placeholder;
      else
        parsed.faults.push_back("placeholder '" + texts.placeholder + "' is neither on nor off");
      if (boost::optional<bool> newest = parseRead(texts.read))
        parsed.options.newest = *newest;
      else
        parsed.faults.push_back("read '" + texts.read + "' is neither next nor newest");
      return parsed;
    }

    cv::Size fittedSize(const cv::Size& image, const cv::Size& bound)
    {
      // An empty bound does not mean no limit here: a 640x480 image would come out as 1x1, so
      // callers handle that case themselves.
      if (image.width <= bound.width && image.height <= bound.height)
        return image;
      // The tighter side decides: 2000x1000 in 500x500 gives min(0.25, 0.5), so 500x250. Rounding
      // down keeps the result inside the bound, and the minimum of 1 saves thin images: 4096x2 in
      // 1024x1024 would otherwise get height 0.
      const double scale = std::min(static_cast<double>(bound.width) / image.width,
                                    static_cast<double>(bound.height) / image.height);
      return cv::Size(std::max(1, static_cast<int>(std::floor(image.width * scale))),
                      std::max(1, static_cast<int>(std::floor(image.height * scale))));
    }
  } // namespace detail
} // namespace frameview
