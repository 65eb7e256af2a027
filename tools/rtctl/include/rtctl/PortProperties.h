#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rtctl
{

  // String-valued properties in their wire order.
  using PropertyList = std::vector<std::pair<std::string, std::string>>;

  namespace keys
  {
    constexpr const char* kPortType = "port.port_type";
    constexpr const char* kDataPortPrefix = "dataport.";
    constexpr const char* kDataType = "dataport.data_type";
    constexpr const char* kInterfaceType = "dataport.interface_type";
    constexpr const char* kDataflowType = "dataport.dataflow_type";
    constexpr const char* kSubscriptionType = "dataport.subscription_type";
  } // namespace keys

  namespace port_types
  {
    constexpr const char* kDataIn = "DataInPort";
    constexpr const char* kDataOut = "DataOutPort";
  } // namespace port_types

  // Value of the first entry with that key; empty if there is none.
  std::string propertyValue(const PropertyList& properties, const std::string& key);
  bool hasProperty(const PropertyList& properties, const std::string& key);

  // A port name without the "<instance>." prefix its component gives it.
  std::string shortPortName(const std::string& portName);

} // namespace rtctl
