// Parsing of the argument texts of createComponent and createContext.
#ifndef RTM_DETAIL_COMPONENTARGUMENTS_H
#define RTM_DETAIL_COMPONENTARGUMENTS_H

#include <coil/Properties.h>

#include <optional>
#include <string>

namespace RTC
{
  namespace detail
  {
    struct ComponentArguments
    {
      bool ok = false;
      std::string error;         // why parsing failed, when !ok
      coil::Properties id;       // implementation_id, vendor, category, version
      coil::Properties settings; // the "?key=value&..." pairs
    };

    // "impl_id" or "RTC:vendor:category:impl_id:version", optionally followed
    // by "?key=value&key=value". A bare id stands for "RTC:::impl_id:".
    ComponentArguments parseComponentArguments(const std::string& text);

    // "key=value&key=value": empty pairs are skipped, pairs without exactly
    // one '=' ignored; keys and values trimmed.
    coil::Properties parseSettings(const std::string& text);

    // "TypeName" or "TypeName?key=value&...": the type name.
    std::string contextTypeName(const std::string& text);

    // The slowest and the fastest execution rate (Hz) a context is given:
    // a period of one day at most, and of at least the one microsecond that
    // a period is counted in.
    constexpr double minContextRate = 1.0 / 86400.0;
    constexpr double maxContextRate = 1000000.0;

    // The rate "exec_cxt.periodic.rate" gives: the whole text a number from
    // minContextRate to maxContextRate; empty for anything else.
    std::optional<double> contextRate(const std::string& text);
  } // namespace detail
} // namespace RTC

#endif
