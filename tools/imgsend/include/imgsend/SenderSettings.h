// The checked form of imgsend's parameters.
#ifndef IMGSEND_SENDERSETTINGS_H
#define IMGSEND_SENDERSETTINGS_H

#include "imgsend/Parameters.h"
#include "imgsend/PixelFormat.h"

#include <array>
#include <string>
#include "tools/Result.h"

namespace imgsend
{
  struct SenderSettings
  {
    int width;
    int height;
    PixelFormat format;
    // Empty: the test pattern; otherwise an image file or a folder.
    std::string picturePath;
    bool shared;
    std::string segmentName;
    int slots;
    unsigned segmentMode;
    double fps;
  };

  // The parameter texts, indexed by ParameterIndex.
  typedef std::array<std::string, ParameterCount> ParameterValues;

  // Empty when the parameter accepts the value; otherwise what it accepts
  // ("a whole number from 1 to 65535"). These are the rules of each value
  // on its own; parseSettings applies them and those between parameters.
  std::string acceptedValuesUnless(ParameterIndex index, const std::string& value);

  // The settings, or a message naming the first parameter that is wrong.
  // processId fills the default segment name.
  tools::Result<SenderSettings> parseSettings(const ParameterValues& values, int processId);
} // namespace imgsend

#endif // IMGSEND_SENDERSETTINGS_H
