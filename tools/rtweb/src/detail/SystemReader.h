// Reads the running system from the naming services: every component with
// its profile, states, ports, connections and configuration, and the step
// status of every stepwise master, as one JSON document.
#ifndef RTWEB_DETAIL_SYSTEMREADER_H
#define RTWEB_DETAIL_SYSTEMREADER_H

#include <omniORB4/CORBA.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "rtctl/Path.h"

namespace rtweb
{
  namespace detail
  {
    // {"nameServers": [{"address", "problem"}], "components": [...],
    //  "connections": [{"id", "from", "to", "dataflowType", ...}]}.
    // A component that does not answer is listed with "answering": false and
    // the failure as "problem"; a naming service that cannot be read has its
    // "problem" set. Never throws for a remote failure.
    nlohmann::json readSystem(CORBA::ORB_ptr orb,
                              const std::vector<rtctl::NameServerAddress>& servers);
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_SYSTEMREADER_H
