/*
 * Reads a data port's configuration, writes what the port offers into its properties, and checks
 * what a connection asks for. The checks read the merged properties without changing them, look at
 * one setting apiece and log the reason when they refuse it, so the caller only has to pass on the
 * result.
 */
#include "detail/DataPortInit.h"

#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"

#include <rtm/NVUtil.h>

#include <algorithm>
#include <cstdlib>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Gives -1 for empty text, trailing characters or a negative number: "5" is 5, "5x" is -1.
      int parseLimit(const std::string& text)
      {
        char* end = nullptr;
        long limit = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || limit < 0)
          return -1;
        return static_cast<int>(limit);
      }
    } // namespace

    DataPortInit readPortConfiguration(const coil::Properties& prop,
                                       const std::vector<std::string>& registered,
                                       const char* pushTypesKey, const char* pullTypesKey)
    {
      DataPortInit init;
      init.pushTypes = restrictTypes(registered, prop.getProperty(pushTypesKey));
      init.pullTypes = restrictTypes(registered, prop.getProperty(pullTypesKey));
      init.connectionLimit = parseLimit(prop.getProperty(key::connectionLimit));
      return init;
    }

    void appendConfigurationEntries(SDOPackage::NVList& properties, const coil::Properties& prop,
                                    const DataPortInit& offered)
    {
      SDOPackage::NVList leaves;
      NVUtil::copyFromProperties(leaves, prop);
      NVUtil::append(properties, leaves);
      std::vector<std::string> flows;
      std::vector<std::string> types = offered.pushTypes;
      if (!offered.pushTypes.empty())
        flows.push_back(value::push);
      if (!offered.pullTypes.empty())
        flows.push_back(value::pull);
      // The types are the union of both flows without duplicates: push a, b and pull b, c give a,
      // b, c.
      for (const std::string& type : offered.pullTypes)
        if (!containsType(types, type))
          types.push_back(type);
      // With no type for either flow, just the configuration entries are added and no flow or
      // interface entry.
      if (flows.empty())
        return;
      appendEntry(properties, NVUtil::newNV(key::dataflowType, joinTypes(flows).c_str()));
      appendEntry(properties, NVUtil::newNV(key::interfaceType, joinTypes(types).c_str()));
    }

    // flow is set only on success. The normalized text is compared, while the log shows the text
    // as given.
    ReturnCode_t checkDataFlow(const coil::Properties& merged, const char* portName, Logger& rtclog,
                               DataFlow& flow)
    {
      const std::string& text = merged.getProperty(key::mergedDataflowType);
      const std::string wanted = normalized(text);
      if (wanted == value::push || wanted == value::pull)
        {
          flow = wanted == value::push ? DataFlow::push : DataFlow::pull;
          return RTC_OK;
        }
      RTC_ERROR(("%s: unsupported data-flow type \"%s\"", portName, text.c_str()));
      return RTC::BAD_PARAMETER;
    }

    // The type must equal corbaCdr exactly, without the normalizing of checkDataFlow, and must
    // also be among the offered ones.
    ReturnCode_t checkCorbaCdr(const coil::Properties& merged,
                               const std::vector<std::string>& offered, const char* portName,
                               Logger& rtclog)
    {
      const std::string& type = merged.getProperty(key::mergedInterfaceType);
      if (type != value::corbaCdr || !containsType(offered, type))
        {
          RTC_ERROR(("%s: unsupported interface type \"%s\"", portName, type.c_str()));
          return RTC::BAD_PARAMETER;
        }
      return RTC_OK;
    }

    ReturnCode_t checkBufferLength(const coil::Properties& merged, const char* portName,
                                   Logger& rtclog)
    {
      const std::string& text = merged.getProperty(key::bufferLength);
      char* end = nullptr;
      const double length = std::strtod(text.c_str(), &end);
      // Refuses just a number above the limit; empty or non-numeric text passes this check.
      // Reading the text as a double lets a value too large for an integer type still compare as
      // too large.
      if (text.empty() || *end != '\0' || !(length > static_cast<double>(maxBufferLength)))
        return RTC_OK;
      RTC_ERROR(("%s: buffer.length %s is above the limit of %zu entries; connection refused",
                 portName, text.c_str(), maxBufferLength));
      return RTC::BAD_PARAMETER;
    }

    // No value means the connection is to be refused; an empty setting is no error and gives the
    // default.
    std::optional<std::chrono::milliseconds> pullTimeout(const coil::Properties& merged,
                                                         const char* portName, Logger& rtclog)
    {
      const std::string& text = merged.getProperty(key::pullTimeout);
      if (text.empty())
        return defaultPullTimeout;
      char* end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      // The negated range also refuses NaN, for which both comparisons are false. What passes is
      // cut to whole milliseconds, so 0.0004 s would become 0 and is raised to 1 ms.
      if (*end != '\0' || !(seconds > 0.0 && seconds <= maxPullTimeout.count()))
        {
          RTC_ERROR(("%s: pull_timeout \"%s\" is no number of seconds above 0 and up to %ld; "
                     "connection refused",
                     portName, text.c_str(), static_cast<long>(maxPullTimeout.count())));
          return std::nullopt;
        }
      // At least a millisecond: the ORB counts its bounds in those.
      return std::max(std::chrono::milliseconds(1),
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::duration<double>(seconds)));
    }

    // Answers UNSUPPORTED, unlike the BAD_PARAMETER of the data-flow, interface and buffer checks.
    ReturnCode_t checkByteOrder(const coil::Properties& merged, const char* portName,
                                Logger& rtclog)
    {
      if (negotiatedByteOrder(merged) != ByteOrder::unsupported)
        return RTC_OK;
      RTC_ERROR(("%s: unsupported byte order \"%s\"", portName,
                 merged.getProperty(key::mergedEndian).c_str()));
      return RTC::UNSUPPORTED;
    }

    // A byte order already in the profile is left as it is, supported or not; a negative index
    // means that the key is missing.
    void addDefaultEndian(ConnectorProfile& profile)
    {
      if (NVUtil::find_index(profile.properties, key::endian) < 0)
        appendEntry(profile.properties, NVUtil::newNV(key::endian, value::defaultEndian));
    }
  } // namespace detail
} // namespace RTC
