// imgsend's configuration parameters: one table for the component profile
// (defaults), the command-line flags and the help text.
#ifndef IMGSEND_PARAMETERS_H
#define IMGSEND_PARAMETERS_H

#include <cstddef>
#include <string>

namespace imgsend
{
  const char* const componentTypeName = "imgsend";
  const char* const componentCategory = "Image";

  struct Parameter
  {
    const char* name; // "conf.default.<name>"
    const char* defaultValue;
    char shortFlag;        // '\0': none
    const char* longFlag;  // without the leading "--"
    const char* valueName; // for the help text
    const char* meaning;
  };

  // In the order of the Parameter enum below.
  extern const Parameter parameters[];
  enum ParameterIndex
  {
    WidthParameter,
    HeightParameter,
    FormatParameter,
    SourceParameter,
    TransportParameter,
    SegmentParameter,
    SlotsParameter,
    SegmentModeParameter,
    FpsParameter,
    ParameterCount
  };

  // The manager configuration key that sets the parameter for every
  // imgsend component of the process ("Image.imgsend.conf.default.width").
  std::string parameterOptionKey(const Parameter& parameter);
} // namespace imgsend

#endif // IMGSEND_PARAMETERS_H
