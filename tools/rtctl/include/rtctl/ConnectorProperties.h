#ifndef RTCTL_CONNECTORPROPERTIES_H
#define RTCTL_CONNECTORPROPERTIES_H

#include <string>
#include <utility>

#include "rtctl/PortProperties.h"
#include "tools/Result.h"

namespace rtctl
{

  // What a data port tells about itself: its name and profile properties.
  struct PortDescription
  {
    std::string name;
    PropertyList properties;
  };

  // Parses a "key=value" connector option; a key without the "dataport."
  // prefix gets it ("buffer.length=8" → "dataport.buffer.length").
  tools::Result<std::pair<std::string, std::string>> parseConnectorOption(const std::string& text);

  // The properties to connect two data ports with: push, corba_cdr, flush and
  // the first port's data type, each replaced by an option of the same key,
  // then the remaining options in their order. One port must be a DataOutPort
  // and the other a DataInPort. Every key a port lists must list the
  // requested value (or "Any") among its comma-separated values; keys a port
  // does not list are connector options the port reads without advertising
  // them and pass unchecked.
  tools::Result<PropertyList> buildConnectorProperties(const PortDescription& first,
                                                       const PortDescription& second,
                                                       const PropertyList& options);

  // Why ports refused (BAD_PARAMETER) a connection with these properties,
  // when the properties show it: a buffer.length above the longest buffer
  // the ports of this system's middleware take. Empty otherwise; the
  // refusing port's component logs its reason.
  std::string knownConnectRefusal(const PropertyList& properties);

  // The connection name used when none is given: "<first>_<second>" of the
  // ports' short names.
  std::string defaultConnectionName(const std::string& firstPort, const std::string& secondPort);

} // namespace rtctl

#endif // RTCTL_CONNECTORPROPERTIES_H
