// Reading the connector profile: the merged connector properties and the
// negotiated values taken from them.
#ifndef RTM_DETAIL_CONNECTORPROPERTIES_H
#define RTM_DETAIL_CONNECTORPROPERTIES_H

#include <coil/Properties.h>
#include <rtm/ConnectorBase.h>
#include <rtm/idl/RTCSkel.h>

#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    enum class PortSide
    {
      in,
      out
    };

    // The port configuration, overridden by the profile's string entries
    // under "dataport." and then by those under "dataport.inport." or
    // "dataport.outport." (for the given side), prefixes removed.
    coil::Properties mergeConnectorProperties(const coil::Properties& portConfig,
                                              const ConnectorProfile& profile, PortSide side);

    // Name, id, stringified port references and merged properties.
    ConnectorInfo makeConnectorInfo(const ConnectorProfile& profile,
                                    const coil::Properties& merged);

    // Trimmed and lower-cased.
    std::string normalized(const std::string& text);

    enum class ByteOrder
    {
      little,
      big,
      unsupported
    };
    // Little when there is no "serializer" node at all; otherwise the first
    // comma-separated token of "serializer.cdr.endian".
    ByteOrder negotiatedByteOrder(const coil::Properties& merged);

    // The registered names, narrowed by a comma list ("" or "all": no
    // narrowing), order kept.
    std::vector<std::string> restrictTypes(const std::vector<std::string>& registered,
                                           const std::string& allowed);
    bool containsType(const std::vector<std::string>& types, const std::string& name);
    std::string joinTypes(const std::vector<std::string>& types);

    // The object a peer published in the profile: from the entry iorKey
    // when it holds a string (a stringified reference), else from the
    // entry refKey when it holds an object reference; nil otherwise. A new
    // reference; an IOR string the ORB cannot read raises.
    CORBA::Object_ptr profileObject(const ConnectorProfile& profile, const char* iorKey,
                                    const char* refKey);

    // Appends without checking for an entry of the same name: lookups
    // take the first entry of a name.
    void appendEntry(SDOPackage::NVList& list, const SDOPackage::NameValue& entry);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_CONNECTORPROPERTIES_H
