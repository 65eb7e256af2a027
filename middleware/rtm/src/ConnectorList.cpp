/*
 * Extracts the ids or the names from a list of connector records, keeping the list's order and any
 * duplicates, so equal positions in both results describe the same connector.
 */
#include "detail/ConnectorList.h"

namespace RTC
{
  namespace detail
  {
    std::vector<std::string> connectorIds(const ConnectorInfoList& infos)
    {
      std::vector<std::string> ids;
      for (const ConnectorInfo& info : infos)
        ids.push_back(info.id);
      return ids;
    }

    std::vector<std::string> connectorNames(const ConnectorInfoList& infos)
    {
      std::vector<std::string> names;
      for (const ConnectorInfo& info : infos)
        names.push_back(info.name);
      return names;
    }
  } // namespace detail
} // namespace RTC
