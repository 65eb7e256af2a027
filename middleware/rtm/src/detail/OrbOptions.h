// The ORB_init arguments the manager derives from its configuration.
#ifndef RTM_DETAIL_ORBOPTIONS_H
#define RTM_DETAIL_ORBOPTIONS_H

#include <coil/Properties.h>

#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // The endpoints to listen on: corba.master_manager ("host:port", the
    // host kept, so that the manager port listens on that host only) first
    // when manager.is_master, then "corba.endpoints" and "corba.endpoint"
    // entries; trimmed, lower-cased, ':' appended when missing, repeated
    // and empty ones dropped.
    std::vector<std::string> orbEndpoints(const coil::Properties& config);

    // The arguments after the program name: "corba.args" split at blanks,
    // "-ORBgiopMaxMsgSize 268435456" unless corba.args sets that option,
    // and one option per endpoint ("all:" publishes every interface).
    std::vector<std::string> orbArguments(const coil::Properties& config);
  } // namespace detail
} // namespace RTC

#endif
