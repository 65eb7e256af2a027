#ifndef RTCTL_VALUELIST_H
#define RTCTL_VALUELIST_H

#include <string>
#include <vector>

namespace rtctl
{

  // The text without blanks around it, lower-cased: how capability lists
  // and constraints compare their values.
  std::string lowerTrimmed(const std::string& text);

  // The items of a comma-separated list, each lowerTrimmed; empty items kept.
  std::vector<std::string> listItems(const std::string& list);

} // namespace rtctl

#endif // RTCTL_VALUELIST_H
