#ifndef RTCTL_DETAIL_SESSION_H
#define RTCTL_DETAIL_SESSION_H

#include <omniORB4/CORBA.h>

#include <map>
#include <memory>
#include <string>

#include "detail/ComponentClient.h"
#include "detail/NameServer.h"
#include "detail/PortClient.h"
#include "rtctl/Path.h"

namespace rtctl
{
  namespace detail
  {

    // What one run of the tool works with: the ORB, the default name server,
    // and the name servers contacted so far.
    class Session
    {
    public:
      // Borrows the ORB.
      Session(CORBA::ORB_ptr orb, NameServerAddress defaultServer);

      CORBA::ORB_ptr orb() const { return m_orb; } // borrowed

      // Throws a usage ToolError for a malformed path.
      ObjectPath parse(const std::string& text) const;
      NameServer& server(const NameServerAddress& address);

      // A component path, or a port path "<component path>:<port>"; a usage
      // ToolError for the other kind of path.
      ComponentClient component(const ObjectPath& path);
      ComponentClient component(const std::string& pathText) { return component(parse(pathText)); }
      PortClient port(const std::string& pathText);

    private:
      CORBA::ORB_ptr m_orb;
      NameServerAddress m_defaultServer;
      std::map<std::string, std::unique_ptr<NameServer>> m_servers; // by address text
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_SESSION_H
