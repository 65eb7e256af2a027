#include "imgsend/SenderSettings.h"

#include "imgsend/TestPattern.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <boost/optional.hpp>

namespace imgsend
{
  namespace
  {
    // A message's pixel byte count is a 32-bit signed value.
    const std::uint64_t maxImageBytes = std::numeric_limits<std::int32_t>::max();

    boost::optional<long> parseInteger(const std::string& text, int base)
    {
      // Needs its own test: strtol on empty text gives 0 with end at the terminator, which would
      // pass as a valid zero.
      if (text.empty())
        return boost::none;
      // strtol sets errno on overflow but does not clear it on success, so an old error would
      // otherwise reject a good number.
      errno = 0;
      char* end = nullptr;
      long value = std::strtol(text.c_str(), &end, base);
      // Rejects trailing characters: "12x" stops at the x.
      if (errno != 0 || *end != '\0')
        return boost::none;
      return value;
    }

    boost::optional<double> parseNumber(const std::string& text)
    {
      if (text.empty())
        return boost::none;
      char* end = nullptr;
      double value = std::strtod(text.c_str(), &end);
      if (*end != '\0')
        return boost::none;
      return value;
    }

    // Yields, for example: parameter width = '0': a whole number from 1 to 65535.
    tools::Result<SenderSettings> wrong(ParameterIndex index, const std::string& value,
                                        const std::string& expected)
    {
      return tools::Result<SenderSettings>::failure(
        std::string("parameter ") + parameters[index].name + " = '" + value + "': " + expected);
    }

    // Compares as long before narrowing to int, so a huge number cannot be cut down into the
    // permitted range. Both bounds are included.
    boost::optional<int> ranged(const std::string& text, int base, long low, long high)
    {
      boost::optional<long> value = parseInteger(text, base);
      if (!value || *value < low || *value > high)
        return boost::none;
      return static_cast<int>(*value);
    }

    boost::optional<int> dimension(const std::string& text)
    {
      return ranged(text, 10, 1, 65535);
    }
    boost::optional<int> slotCount(const std::string& text)
    {
      return ranged(text, 10, 1, std::numeric_limits<int>::max());
    }
    boost::optional<int> accessMode(const std::string& text)
    {
      return ranged(text, 8, 0, 0777);
    }
    boost::optional<double> rate(const std::string& text)
    {
      boost::optional<double> fps = parseNumber(text);
      if (!fps || !(*fps >= 0.0))
        return boost::none;
      return fps;
    }

    // One rule per parameter, in the order of ParameterIndex.
    struct ValueRule
    {
      bool (*accepts)(const std::string& value);
      std::string (*accepted)();
    };
    const ValueRule dimensionRule = {
      [](const std::string& v) { return dimension(v).is_initialized(); },
      [] { return std::string("a whole number from 1 to 65535"); }};
    const ValueRule valueRules[] = {
      dimensionRule,
      dimensionRule,
      {[](const std::string& v) { return parsePixelFormat(v).is_initialized(); },
       [] { return "one of " + pixelFormatNames(); }},
      {[](const std::string& v) { return !v.empty(); },
       [] { return std::string("\"pattern\" or the path of an image file or folder"); }},
      {[](const std::string& v) { return v == "inline" || v == "shared"; },
       [] { return std::string("\"inline\" or \"shared\""); }},
      {[](const std::string& v) { return v.find('/') == std::string::npos; },
       [] { return std::string("a name without '/'"); }},
      {[](const std::string& v) { return slotCount(v).is_initialized(); },
       [] { return std::string("a whole number of at least 1"); }},
      {[](const std::string& v) { return accessMode(v).is_initialized(); },
       [] { return std::string("an octal mode such as 0600"); }},
      {[](const std::string& v) { return rate(v).is_initialized(); },
       [] { return std::string("a number of at least 0"); }},
    };
    static_assert(sizeof(valueRules) / sizeof(valueRules[0]) == ParameterCount,
                  "one rule per parameter index");
  } // namespace

  std::string acceptedValuesUnless(ParameterIndex index, const std::string& value)
  {
    const ValueRule& rule = valueRules[index];
    return rule.accepts(value) ? std::string() : rule.accepted();
  }

  tools::Result<SenderSettings> parseSettings(const ParameterValues& values, int processId)
  {
    for (int i = 0; i < ParameterCount; ++i)
      {
        const ParameterIndex index = static_cast<ParameterIndex>(i);
        const std::string accepted = acceptedValuesUnless(index, values[index]);
        if (!accepted.empty())
          return wrong(index, values[index], accepted);
      }
    SenderSettings settings;
    settings.width = *dimension(values[WidthParameter]);
    settings.height = *dimension(values[HeightParameter]);
    settings.format = *parsePixelFormat(values[FormatParameter]);
    const std::string& source = values[SourceParameter];
    settings.picturePath = source == "pattern" ? std::string() : source;
    if (settings.picturePath.empty() &&
        (settings.width < minPatternWidth || settings.height < minPatternHeight))
      return tools::Result<SenderSettings>::failure(
        "the test pattern needs at least " + std::to_string(minPatternWidth) + "x" +
        std::to_string(minPatternHeight) + " pixels, not " + std::to_string(settings.width) + "x" +
        std::to_string(settings.height));
    settings.shared = values[TransportParameter] == "shared";
    settings.segmentName = values[SegmentParameter].empty() ? "imgsend_" + std::to_string(processId)
                                                            : values[SegmentParameter];
    settings.slots = *slotCount(values[SlotsParameter]);
    settings.segmentMode = static_cast<unsigned>(*accessMode(values[SegmentModeParameter]));
    settings.fps = *rate(values[FpsParameter]);

    const std::uint64_t bytes = static_cast<std::uint64_t>(settings.width) * settings.height *
                                CV_ELEM_SIZE(matTypeOf(settings.format));
    if (bytes > maxImageBytes)
      return tools::Result<SenderSettings>::failure("an image of " + std::to_string(bytes) +
                                                    " bytes is more than a message can announce");
    return tools::Result<SenderSettings>::success(settings);
  }
} // namespace imgsend
