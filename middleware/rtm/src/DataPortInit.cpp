#include "detail/DataPortInit.h"

#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"

#include <rtm/NVUtil.h>

#include <cstdlib>

namespace RTC
{
  namespace detail
  {
    namespace
    {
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
                                       const char* typesKey)
    {
      DataPortInit init;
      init.interfaceTypes = restrictTypes(registered, prop.getProperty(typesKey));
      init.connectionLimit = parseLimit(prop.getProperty(key::connectionLimit));
      return init;
    }

    void appendConfigurationEntries(SDOPackage::NVList& properties,
                                    const coil::Properties& prop,
                                    const std::vector<std::string>& pushTypes)
    {
      SDOPackage::NVList leaves;
      NVUtil::copyFromProperties(leaves, prop);
      NVUtil::append(properties, leaves);
      if (pushTypes.empty())
        return;
      appendEntry(properties, NVUtil::newNV(key::dataflowType, value::push));
      appendEntry(properties,
                  NVUtil::newNV(key::interfaceType, joinTypes(pushTypes).c_str()));
    }

    bool isPushFlow(const coil::Properties& merged)
    {
      return normalized(merged.getProperty(key::mergedDataflowType)) == value::push;
    }

    ReturnCode_t checkPushCorbaCdr(const coil::Properties& merged,
                                   const std::vector<std::string>& offered,
                                   Logger& rtclog)
    {
      if (!isPushFlow(merged))
        {
          RTC_ERROR(("unsupported data-flow type \"%s\"",
                     merged.getProperty(key::mergedDataflowType).c_str()));
          return RTC::BAD_PARAMETER;
        }
      const std::string& type = merged.getProperty(key::mergedInterfaceType);
      if (type != value::corbaCdr || !containsType(offered, type))
        {
          RTC_ERROR(("unsupported interface type \"%s\"", type.c_str()));
          return RTC::BAD_PARAMETER;
        }
      return RTC_OK;
    }

    void addDefaultEndian(ConnectorProfile& profile)
    {
      if (NVUtil::find_index(profile.properties, key::endian) < 0)
        appendEntry(profile.properties, NVUtil::newNV(key::endian, value::defaultEndian));
    }
  } // namespace detail
} // namespace RTC
