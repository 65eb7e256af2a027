#ifndef RTCTL_FORMAT_H
#define RTCTL_FORMAT_H

#include <string>

#include "rtctl/ComponentInfo.h"

namespace rtctl
{

  // Configuration sets whose names begin and end with "__" are for tools and
  // widgets, not for users; listings hide them unless asked.
  bool isHiddenSetName(const std::string& name);

  // One line of "ls": the name (contexts with a trailing '/', stale names
  // with a leading '*'), in the long form preceded by the state column.
  std::string formatListingEntry(const ListingEntry& entry, bool longFormat);

  // The configuration sets, the active one marked with '*', each followed by
  // its values.
  std::string formatConfiguration(const ConfigurationInfo& configuration, bool showHidden);

  // What kind of connection it is, as "cat" and "dot" show it: "push,
  // corba_cdr, new", or "pull, corba_cdr" (a pull connection has no
  // subscription); "-" for a value the profile lacks.
  std::string formatConnectionKind(const ConnectionInfo& connection);

  // The full "cat" report of a component.
  std::string formatComponent(const ComponentInfo& component, bool showHiddenSets);

} // namespace rtctl

#endif // RTCTL_FORMAT_H
