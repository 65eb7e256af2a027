/*
 * Turns a connector profile and a port's configuration into the settings both sides work with. The
 * port's own properties are the base, and the profile's data-port entries override them. Byte
 * order and type lists are then read from such properties, comparing names without regard to case
 * or surrounding blanks. Further helpers find object references in a profile and append entries to
 * its property list.
 */
#include "detail/ConnectorProperties.h"

#include "detail/DataPortKeys.h"
#include "detail/PortOrb.h"

#include <coil/stringutil.h>
#include <rtm/NVUtil.h>

#include <algorithm>
#include <cctype>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Merges the contents of the node into the root of the target, which strips the prefix: with
      // node "dataport", an entry dataport.x lands as x. A missing node changes nothing.
      void overrideWithNode(coil::Properties& target, const coil::Properties& source,
                            const char* node)
      {
        const coil::Properties* found = source.findNode(node);
        if (found != nullptr)
          target << *found;
      }
    } // namespace

    coil::Properties mergeConnectorProperties(const coil::Properties& portConfig,
                                              const ConnectorProfile& profile, PortSide side)
    {
      coil::Properties merged(portConfig);
      coil::Properties sent = NVUtil::toProperties(profile.properties);
      overrideWithNode(merged, sent, "dataport");
      // Comes second so that a value for this side, such as dataport.inport.x, beats the general
      // dataport.x.
      overrideWithNode(merged, sent, side == PortSide::in ? "dataport.inport" : "dataport.outport");
      return merged;
    }

    ConnectorInfo makeConnectorInfo(const ConnectorProfile& profile, const coil::Properties& merged)
    {
      std::vector<std::string> ports;
      for (CORBA::ULong i = 0; i < profile.ports.length(); ++i)
        ports.push_back(objectToString(profile.ports[i]));
      return ConnectorInfo(profile.name, profile.connector_id, std::move(ports), merged);
    }

    std::string normalized(const std::string& text)
    {
      std::string result = text;
      coil::normalize(result);
      return result;
    }

    ByteOrder negotiatedByteOrder(const coil::Properties& merged)
    {
      // A connection that doesn't mention a serializer counts as little endian.
      if (merged.findNode(key::serializerNode) == nullptr)
        return ByteOrder::little;
      std::vector<std::string> tokens = coil::split(merged.getProperty(key::mergedEndian), ",");
      if (tokens.empty())
        return ByteOrder::unsupported;
      // Only the first choice counts: "Big,little" gives big, while "middle,little" is unsupported
      // although a known order follows.
      std::string first = normalized(tokens.front());
      if (first == "little")
        return ByteOrder::little;
      if (first == "big")
        return ByteOrder::big;
      return ByteOrder::unsupported;
    }

    // An empty list or the word "all" anywhere in it allows every registered type. Otherwise the
    // result keeps the order and spelling of the registered names and drops unknown ones: with a
    // and b registered, "B,c" gives b.
    std::vector<std::string> restrictTypes(const std::vector<std::string>& registered,
                                           const std::string& allowed)
    {
      std::vector<std::string> wanted = coil::split(allowed, ",");
      for (std::string& name : wanted)
        name = normalized(name);
      if (wanted.empty() || containsType(wanted, "all"))
        return registered;
      std::vector<std::string> result;
      for (const std::string& name : registered)
        if (containsType(wanted, name))
          result.push_back(name);
      return result;
    }

    bool containsType(const std::vector<std::string>& types, const std::string& name)
    {
      std::string wanted = normalized(name);
      return std::any_of(types.begin(), types.end(),
                         [&](const std::string& type) { return normalized(type) == wanted; });
    }

    std::string joinTypes(const std::vector<std::string>& types)
    {
      std::string joined;
      for (const std::string& type : types)
        joined += (joined.empty() ? "" : ",") + type;
      return joined;
    }

    // The stringified reference takes precedence; the object entry is consulted only if the first
    // is absent or holds no string. The result is nil if neither entry fits. A malformed string
    // makes string_to_object() raise a CORBA exception, which passes to the caller.
    CORBA::Object_ptr profileObject(const ConnectorProfile& profile, const char* iorKey,
                                    const char* refKey)
    {
      CORBA::Long index = NVUtil::find_index(profile.properties, iorKey);
      const char* ior = nullptr;
      if (index >= 0 && (profile.properties[index].value >>= ior))
        {
          CORBA::ORB_var orb = portOrb();
          return orb->string_to_object(ior);
        }
      index = NVUtil::find_index(profile.properties, refKey);
      CORBA::Object_ptr obj = CORBA::Object::_nil();
      if (index >= 0 && (profile.properties[index].value >>= CORBA::Any::to_object(obj)))
        return CORBA::Object::_duplicate(obj);
      return CORBA::Object::_nil();
    }

    void appendEntry(SDOPackage::NVList& list, const SDOPackage::NameValue& entry)
    {
      CORBA::ULong n = list.length();
      // The sequence must grow before slot n exists; the earlier entries are kept.
      list.length(n + 1);
      list[n] = entry;
    }
  } // namespace detail
} // namespace RTC
