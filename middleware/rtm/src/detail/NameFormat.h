// Expansion of name formats such as "%h.host_cxt/%n.rtc".
#ifndef RTM_DETAIL_NAMEFORMAT_H
#define RTM_DETAIL_NAMEFORMAT_H

#include <coil/Properties.h>

#include <string>

namespace RTC
{
  namespace detail
  {
    // Codes taken from `component`: %n instance_name, %t and %m type_name,
    // %v version, %V vendor, %c category, %i implementation_id, %N the
    // instance name without its implementation_id prefix. From `manager`:
    // %h os.hostname, %M manager.name, %p manager.pid. %% is '%', any other
    // %x is x, a '%' at the very end is dropped. ${VAR} and $(VAR) are the
    // environment variable (nothing when unset); a '$' not opening a
    // complete reference stays as it is.
    std::string formatName(const std::string& format, const coil::Properties& component,
                           const coil::Properties& manager);

    // A comma list of formats split, trimmed, emptied of empty and repeated
    // entries (first kept) and joined again with ", ".
    std::string normalizeNameFormats(const std::string& formats);
  } // namespace detail
} // namespace RTC

#endif
