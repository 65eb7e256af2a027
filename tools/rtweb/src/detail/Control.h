// The actions the page offers (with --control): each one is the rtctl verb
// that does the same, run in this process, so that both tools change a
// system alike.
#ifndef RTWEB_DETAIL_CONTROL_H
#define RTWEB_DETAIL_CONTROL_H

#include <omniORB4/CORBA.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "rtctl/Path.h"

namespace rtweb
{
  namespace detail
  {
    struct ActionResult
    {
      int status = 200; // 400 for a bad request, 404 outside the naming services, 502 failed
      std::string message;
    };

    // Runs the action the request names ({"action": ..., "path": ..., ...},
    // as rtweb --help lists them). Every path must lie on one of servers.
    ActionResult runAction(CORBA::ORB_ptr orb, const std::vector<rtctl::NameServerAddress>& servers,
                           const nlohmann::json& request);

    // The path of text (absolute, "/host:port/..."), when it lies on one of
    // servers; else a message saying why not.
    tools::Result<rtctl::ObjectPath>
    knownPath(const std::string& text, const std::vector<rtctl::NameServerAddress>& servers);
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_CONTROL_H
