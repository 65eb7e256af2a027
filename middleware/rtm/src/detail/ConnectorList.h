// Look-ups over a port's list of connections, shared by both port kinds.
#ifndef RTM_DETAIL_CONNECTORLIST_H
#define RTM_DETAIL_CONNECTORLIST_H

#include <rtm/ConnectorBase.h>

#include <algorithm>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // Compares text, not pointers, and returns the first match, or nullptr when there is none. The
    // result is borrowed and dangles once deleteConnector or deleteAll has removed it. Entries
    // must not be null, since each one tested is dereferenced.
    template <class Connector>
    Connector* connectorById(const std::vector<Connector*>& list, const std::string& id)
    {
      auto found =
        std::find_if(list.begin(), list.end(), [&](Connector* c) { return id == c->id(); });
      return found == list.end() ? nullptr : *found;
    }

    // When several connectors share a name, the one earliest in the list wins.
    template <class Connector>
    Connector* connectorByName(const std::vector<Connector*>& list, const std::string& name)
    {
      auto found =
        std::find_if(list.begin(), list.end(), [&](Connector* c) { return name == c->name(); });
      return found == list.end() ? nullptr : *found;
    }

    template <class Connector>
    ConnectorInfoList connectorInfos(const std::vector<Connector*>& list)
    {
      ConnectorInfoList infos;
      for (Connector* connector : list)
        infos.push_back(connector->profile());
      return infos;
    }

    // Copies the profile of the connector found into prof.
    template <class Connector>
    bool copyProfile(Connector* connector, ConnectorInfo& prof)
    {
      // Null is accepted so that the result of a failed connectorById or connectorByName can be
      // passed straight in; prof then keeps its old contents.
      if (connector == nullptr)
        return false;
      prof = connector->profile();
      return true;
    }

    std::vector<std::string> connectorIds(const ConnectorInfoList& infos);
    std::vector<std::string> connectorNames(const ConnectorInfoList& infos);

    // Deletes the connector with that id and removes it from the list.
    template <class Connector>
    void deleteConnector(std::vector<Connector*>& list, const std::string& id)
    {
      auto found =
        std::find_if(list.begin(), list.end(), [&](Connector* c) { return id == c->id(); });
      if (found == list.end())
        return;
      // id is not read after this point, so it may refer to the deleted connector's own profile.
      delete *found;
      list.erase(found);
    }

    template <class Connector>
    void deleteAll(std::vector<Connector*>& list)
    {
      for (Connector* connector : list)
        delete connector;
      // The pointers dangle by now; left in the list, they would be deleted again by a second
      // call.
      list.clear();
    }
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_CONNECTORLIST_H
