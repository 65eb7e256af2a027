/*
 * Looks up values in a list of key and value pairs by linear search, and shortens dotted port
 * names.
 */
#include "rtctl/PortProperties.h"

#include <algorithm>

namespace rtctl
{

  std::string propertyValue(const PropertyList& properties, const std::string& key)
  {
    for (const auto& property : properties)
      if (property.first == key)
        return property.second;
    return {};
  }

  // Tells a missing key from one with an empty value, which propertyValue returns alike.
  bool hasProperty(const PropertyList& properties, const std::string& key)
  {
    return std::any_of(properties.begin(), properties.end(),
                       [&key](const auto& entry) { return entry.first == key; });
  }

  std::string shortPortName(const std::string& portName)
  {
    const std::size_t dot = portName.rfind('.');
    return dot == std::string::npos ? portName : portName.substr(dot + 1);
  }

} // namespace rtctl
