// The bound on the depth of property keys that reach the process from
// outside (remote callers, connector profiles, component options).
#ifndef RTM_DETAIL_KEYLEVELS_H
#define RTM_DETAIL_KEYLEVELS_H

#include <rtm/idl/SDOPackageSkel.h>

#include <cstddef>
#include <string>

namespace RTC
{
  namespace detail
  {
    // The most levels such a key may have: "a.b.c" has three. Deeper keys
    // are refused where they come in; no configuration of the middleware
    // or its components comes near.
    constexpr std::size_t maxKeyLevels = 64;

    // The levels of a key path: one more than its dots that no backslash
    // precedes ("a\.b" is one level).
    std::size_t keyLevels(const std::string& key);
    bool withinKeyLevels(const std::string& key);

    // The first name of the list with more than maxKeyLevels levels;
    // null when there is none.
    const char* firstTooDeepName(const SDOPackage::NVList& list);

    // The start of a key that is too deep and its number of levels, for a
    // log line.
    std::string tooDeepKeySummary(const std::string& key);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_KEYLEVELS_H
