/*
 * Works out the properties for connecting two data ports and finds reasons to refuse before any
 * connection is made. buildConnectorProperties checks the port directions, lays the user's options
 * over the defaults and tests the result against what both ports offer. parseConnectorOption turns
 * "key=value" text into such an option, and knownConnectRefusal checks the buffer lengths of a
 * property list. The checks report a problem as text, with an empty string meaning none.
 */
#include "rtctl/ConnectorProperties.h"

#include "rtctl/ValueList.h"

#include <cstdlib>

namespace rtctl
{
  namespace
  {

    // A wildcard only in a port's capability list; a requested value of "any" gets no special
    // treatment.
    constexpr const char* anyValue = "any";
    constexpr const char* defaultDataflow = "push";
    constexpr const char* defaultInterface = "corba_cdr";
    constexpr const char* defaultSubscription = "flush";

    // The longest buffer a connection may ask for from a port of this
    // system's middleware; a longer one is refused with BAD_PARAMETER.
    constexpr double longestBuffer = 4096;
    constexpr const char* bufferLengthKeys[] = {
      "dataport.buffer.length", "dataport.inport.buffer.length", "dataport.outport.buffer.length"};

    // Whether a port's comma-separated capability list admits the value.
    bool admits(const std::string& capabilities, const std::string& value)
    {
      const std::string wanted = lowerTrimmed(value);
      for (const std::string& token : listItems(capabilities))
        if (token == anyValue || token == wanted)
          return true;
      return false;
    }

    // Replaces the value in place if the key is present and appends it otherwise, so keys stay
    // unique and a later option wins over an earlier one or a default.
    void setProperty(PropertyList& properties, const std::string& key, const std::string& value)
    {
      for (auto& entry : properties)
        if (entry.first == key)
          {
            entry.second = value;
            return;
          }
      properties.emplace_back(key, value);
    }

    std::string directionProblem(const PortDescription& first, const PortDescription& second)
    {
      const std::string firstType = propertyValue(first.properties, keys::portType);
      const std::string secondType = propertyValue(second.properties, keys::portType);
      // Both types are checked before they are compared, so two ports of the same unknown type are
      // reported as not being data ports. After the loop, equal types are the only bad case left,
      // and the ports may be given in either order.
      for (const PortDescription* port : {&first, &second})
        {
          const std::string type = propertyValue(port->properties, keys::portType);
          if (type != port_types::dataIn && type != port_types::dataOut)
            return port->name + " is not a data port (" + keys::portType + " '" + type + "')";
        }
      if (firstType == secondType)
        return "cannot connect two " + firstType + "s (" + first.name + ", " + second.name + ")";
      return {};
    }

    std::string compatibilityProblem(const PortDescription& port, const PropertyList& requested)
    {
      for (const auto& entry : requested)
        {
          const std::string& key = entry.first;
          const std::string& value = entry.second;
          // A property the port does not advertise puts no limit on the request.
          if (!hasProperty(port.properties, key))
            continue;
          const std::string offered = propertyValue(port.properties, key);
          if (!admits(offered, value))
            return port.name + " does not support " + key + " '" + value + "' (it offers '" +
                   offered + "')";
        }
      return {};
    }

  } // namespace

  tools::Result<std::pair<std::string, std::string>> parseConnectorOption(const std::string& text)
  {
    using R = tools::Result<std::pair<std::string, std::string>>;
    const std::size_t equals = text.find('=');
    // The first '=' splits the text, so "a=b=c" gives the value "b=c". "=x" is refused for its
    // empty key, while "a=" is accepted with an empty value.
    if (equals == std::string::npos || equals == 0)
      return R::failure("connector option '" + text + "' is not of the form key=value");
    std::string key = text.substr(0, equals);
    // Users may leave the common prefix out; a key that already begins with it is kept as typed.
    if (key.rfind(keys::dataPortPrefix, 0) != 0)
      key = keys::dataPortPrefix + key;
    return R::success({key, text.substr(equals + 1)});
  }

  tools::Result<PropertyList> buildConnectorProperties(const PortDescription& first,
                                                       const PortDescription& second,
                                                       const PropertyList& options)
  {
    using R = tools::Result<PropertyList>;
    const std::string problem = directionProblem(first, second);
    if (!problem.empty())
      return R::failure(problem);

    // The data type comes from the first port. The check below also holds it against the second
    // port's list, which is how mismatched types are found.
    PropertyList properties = {
      {keys::dataflowType, defaultDataflow},
      {keys::interfaceType, defaultInterface},
      {keys::subscriptionType, defaultSubscription},
      {keys::dataType, propertyValue(first.properties, keys::dataType)},
    };
    // Options must be applied before the compatibility check, so that it judges the values that
    // will really be requested.
    for (const auto& option : options)
      setProperty(properties, option.first, option.second);

    for (const PortDescription* port : {&first, &second})
      {
        const std::string incompatibility = compatibilityProblem(*port, properties);
        if (!incompatibility.empty())
          return R::failure("incompatible ports: " + incompatibility);
      }
    return R::success(properties);
  }

  std::string knownConnectRefusal(const PropertyList& properties)
  {
    for (const char* key : bufferLengthKeys)
      {
        if (!hasProperty(properties, key))
          continue;
        const std::string text = propertyValue(properties, key);
        char* end = nullptr;
        const double length = std::strtod(text.c_str(), &end);
        // Only text that is a number to its last character is judged: "4096" passes, "4097" is
        // refused, and "5000x" gives no refusal here because parsing stops at the 'x'.
        if (!text.empty() && *end == '\0' && length > longestBuffer)
          return std::string(key) + " " + text + " is above " +
                 std::to_string(static_cast<int>(longestBuffer)) +
                 ", the longest buffer a connection may ask for";
      }
    return {};
  }

  std::string defaultConnectionName(const std::string& firstPort, const std::string& secondPort)
  {
    return shortPortName(firstPort) + "_" + shortPortName(secondPort);
  }

} // namespace rtctl
