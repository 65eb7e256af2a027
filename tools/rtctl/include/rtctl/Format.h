#pragma once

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

  // The full "cat" report of a component.
  std::string formatComponent(const ComponentInfo& component, bool showHiddenSets);

} // namespace rtctl
