#ifndef RTCTL_PORTPROPERTIES_H
#define RTCTL_PORTPROPERTIES_H

#include <string>
#include <utility>
#include <vector>

namespace rtctl
{

  // String-valued properties in their wire order.
  using PropertyList = std::vector<std::pair<std::string, std::string>>;

  namespace keys
  {
    constexpr const char* portType = "port.port_type";
    constexpr const char* dataPortPrefix = "dataport.";
    constexpr const char* dataType = "dataport.data_type";
    constexpr const char* interfaceType = "dataport.interface_type";
    constexpr const char* dataflowType = "dataport.dataflow_type";
    constexpr const char* subscriptionType = "dataport.subscription_type";
  } // namespace keys

  namespace port_types
  {
    constexpr const char* dataIn = "DataInPort";
    constexpr const char* dataOut = "DataOutPort";
  } // namespace port_types

  // Value of the first entry with that key; empty if there is none.
  std::string propertyValue(const PropertyList& properties, const std::string& key);
  bool hasProperty(const PropertyList& properties, const std::string& key);

  // A port name without the "<instance>." prefix its component gives it.
  std::string shortPortName(const std::string& portName);

} // namespace rtctl

#endif // RTCTL_PORTPROPERTIES_H
