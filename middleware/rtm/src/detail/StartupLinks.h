// What the configuration asks the manager to do once its components
// exist: connect ports ("manager.components.preconnect") and activate
// components ("manager.components.preactivation"). A component is looked
// for among the manager's own first, then in the naming services of
// "corba.nameservers", so that an entry may name a component of another
// process.
#ifndef RTM_DETAIL_STARTUPLINKS_H
#define RTM_DETAIL_STARTUPLINKS_H

#include <string>
#include <utility>
#include <vector>

namespace RTC
{
  class Logger;
  class Manager;

  namespace detail
  {
    // One pre-connection entry, "INST0.PORT0:INST1.PORT1(key=value&...)".
    struct PreconnectEntry
    {
      std::string text;     // the whole entry, the connection's name
      std::string ports[2]; // "INSTANCE.PORT" of each side, as in port profiles
      // Connector properties in order: "dataport.dataflow_type" = "push"
      // and "dataport.interface_type" = "corba_cdr" first, each replaced by
      // an option of the same key; then the other options. An option key
      // gets "dataport." in front unless it starts with it already.
      std::vector<std::pair<std::string, std::string>> properties;
    };

    // Parses one entry (spaces around it already trimmed). The
    // parenthesised options may be left out; every ")" in them is
    // dropped. Returns the reason an entry is refused, empty when it is
    // sound: not exactly two sides around ":", a side that is not
    // INSTANCE.PORT, more than one "(", an option that is not key=value.
    std::string parsePreconnectEntry(const std::string& text, PreconnectEntry& entry);

    // Makes every pre-connection of the manager's configuration in order,
    // then every pre-activation. Each entry that cannot be carried out is
    // logged at ERROR naming it and the reason, and the rest go on.
    // "manager.components.preactivate" (a misspelling some sample files
    // carry) is not read, and a WARN says so.
    void makeStartupLinks(Manager& manager, Logger& rtclog);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_STARTUPLINKS_H
