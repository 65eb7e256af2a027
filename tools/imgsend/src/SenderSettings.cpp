/*
 * Turns the parameter texts into checked SenderSettings. parseSettings stops at the first value
 * that does not fit and returns a failure that quotes what was given; checks that combine several
 * values come after those values are parsed. The helpers return none for bad text and leave the
 * wording to the caller.
 */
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
  } // namespace

  tools::Result<SenderSettings> parseSettings(const ParameterValues& values, int processId)
  {
    SenderSettings settings;
    // The upper limit is the largest value of the 16-bit width and height fields that fillMessage
    // sets.
    boost::optional<int> width = ranged(values[WidthParameter], 10, 1, 65535);
    if (!width)
      return wrong(WidthParameter, values[WidthParameter], "a whole number from 1 to 65535");
    boost::optional<int> height = ranged(values[HeightParameter], 10, 1, 65535);
    if (!height)
      return wrong(HeightParameter, values[HeightParameter], "a whole number from 1 to 65535");
    settings.width = *width;
    settings.height = *height;

    boost::optional<PixelFormat> format = parsePixelFormat(values[FormatParameter]);
    if (!format)
      return wrong(FormatParameter, values[FormatParameter], "one of " + pixelFormatNames());
    settings.format = *format;

    const std::string& source = values[SourceParameter];
    if (source.empty())
      return wrong(SourceParameter, source, "\"pattern\" or the path of an image file or folder");
    // An empty picturePath is how makeFrameSource recognises the pattern, which is why empty
    // source text is refused above. A file that is itself called pattern can be given as
    // "./pattern".
    settings.picturePath = source == "pattern" ? std::string() : source;
    // The minimum applies to the pattern alone; pictures may be scaled smaller.
    if (settings.picturePath.empty() &&
        (settings.width < minPatternWidth || settings.height < minPatternHeight))
      return tools::Result<SenderSettings>::failure(
        "the test pattern needs at least " + std::to_string(minPatternWidth) + "x" +
        std::to_string(minPatternHeight) + " pixels, not " + std::to_string(settings.width) + "x" +
        std::to_string(settings.height));

    const std::string& transport = values[TransportParameter];
    if (transport != "inline" && transport != "shared")
      return wrong(TransportParameter, transport, "\"inline\" or \"shared\"");
    settings.shared = transport == "shared";

    // Process 1234 gets "imgsend_1234", so two senders running with the default do not share a
    // name.
    settings.segmentName = values[SegmentParameter].empty() ? "imgsend_" + std::to_string(processId)
                                                            : values[SegmentParameter];
    if (settings.segmentName.find('/') != std::string::npos)
      return wrong(SegmentParameter, settings.segmentName, "a name without '/'");

    boost::optional<int> slots =
      ranged(values[SlotsParameter], 10, 1, std::numeric_limits<int>::max());
    if (!slots)
      return wrong(SlotsParameter, values[SlotsParameter], "a whole number of at least 1");
    settings.slots = *slots;

    // Read as octal with or without a leading zero: "0600" and "600" both give 384, while "0800"
    // fails because 8 is no octal digit.
    boost::optional<int> mode = ranged(values[SegmentModeParameter], 8, 0, 0777);
    if (!mode)
      return wrong(SegmentModeParameter, values[SegmentModeParameter],
                   "an octal mode such as 0600");
    settings.segmentMode = static_cast<unsigned>(*mode);

    boost::optional<double> fps = parseNumber(values[FpsParameter]);
    // Written as a negated comparison so that NaN, which strtod accepts as text, is refused along
    // with negative numbers.
    if (!fps || !(*fps >= 0.0))
      return wrong(FpsParameter, values[FpsParameter], "a number of at least 0");
    settings.fps = *fps;

    // Computed in 64 bits because the ranges above still permit 65535 * 65535 * 4 = 17179344900
    // bytes, which would wrap in 32 bits and could slip under the limit.
    const std::uint64_t bytes = static_cast<std::uint64_t>(settings.width) * settings.height *
                                CV_ELEM_SIZE(matTypeOf(settings.format));
    if (bytes > maxImageBytes)
      return tools::Result<SenderSettings>::failure("an image of " + std::to_string(bytes) +
                                                    " bytes is more than a message can announce");
    return tools::Result<SenderSettings>::success(settings);
  }
} // namespace imgsend
