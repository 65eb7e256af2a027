#ifndef RTCTL_COMPONENTINFO_H
#define RTCTL_COMPONENTINFO_H

#include <cstddef>
#include <string>
#include <vector>

#include "rtctl/PortProperties.h"

namespace rtctl
{

  // What a binding in a naming context turned out to be.
  enum class EntryType
  {
    Context,
    Component,
    Manager,
    Other,
    Zombie,      // stale: nothing answers under the name any more
    NotAnswering // takes calls but did not answer within the listing's bound
  };

  struct ListingEntry
  {
    std::string name; // escaped "id.kind"
    EntryType type = EntryType::Other;
    std::string state; // a component's state in its first owned context (long listing)
  };

  struct ContextInfo
  {
    std::size_t index = 0; // the index "-e" addresses it by
    bool owned = true;
    long handle = -1;
    std::string problem; // non-empty: the context could not be inspected
    std::string kind;    // "PERIODIC", "EVENT_DRIVEN", "OTHER"
    double rate = 0.0;
    bool running = false;
    std::string state; // "Created", "Inactive", "Active", "Error"
    std::string owner; // the owner's instance name; empty when it has none
  };

  struct ConnectionInfo
  {
    std::string id;
    std::string name;
    std::vector<std::string> peers; // names of the other ports
    // From the connector profile; empty when it has none.
    std::string dataflowType; // "push", "pull"
    std::string interfaceType;
    std::string subscriptionType;
  };

  struct PortInfo
  {
    std::string name; // full name, "<instance>.<port>"
    PropertyList properties;
    std::vector<ConnectionInfo> connections;
  };

  struct ConfigSetInfo
  {
    std::string id;
    PropertyList values;
  };

  struct ConfigurationInfo
  {
    std::vector<ConfigSetInfo> sets;
    std::string activeSet; // empty: no set is active (e.g. a change is pending)
  };

  struct ComponentInfo
  {
    std::string name; // the naming entry, e.g. "TestComp0.rtc"
    std::string instanceName;
    std::string typeName;
    std::string description;
    std::string version;
    std::string vendor;
    std::string category;
    std::vector<ContextInfo> contexts;
    std::vector<PortInfo> ports;
    ConfigurationInfo configuration;
  };

} // namespace rtctl

#endif // RTCTL_COMPONENTINFO_H
