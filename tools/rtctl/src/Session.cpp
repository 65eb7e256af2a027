/*
 * Turns path texts and parsed paths into clients for name servers, components and ports. Component
 * and port lookups both go through server(), which keeps one NameServer per address text and
 * creates it on first use. A path of the wrong kind is refused as a usage error before a server is
 * asked.
 */
#include "detail/Session.h"

#include "detail/Inspect.h"
#include "detail/ToolError.h"

namespace rtctl
{
  namespace detail
  {

    Session::Session(CORBA::ORB_ptr orb, NameServerAddress defaultServer)
      : m_orb(orb), m_defaultServer(std::move(defaultServer))
    {
    }

    ObjectPath Session::parse(const std::string& text) const
    {
      tools::Result<ObjectPath> path = parsePath(text, m_defaultServer);
      if (!path.ok())
        throw ToolError::usage(path.error());
      return path.value();
    }

    NameServer& Session::server(const NameServerAddress& address)
    {
      // operator[] inserts a null pointer for a new address; if the construction below throws, the
      // null stays and the next call tries again.
      std::unique_ptr<NameServer>& server = m_servers[address.text()];
      if (!server)
        server = std::make_unique<NameServer>(m_orb, address);
      return *server;
    }

    ComponentClient Session::component(const ObjectPath& path)
    {
      if (path.isPortPath())
        throw ToolError::usage("'" + path.text() + "' names a port; give the component path");
      return ComponentClient::resolve(server(path.server), path);
    }

    PortClient Session::port(const std::string& pathText)
    {
      const ObjectPath path = parse(pathText);
      if (!path.isPortPath())
        throw ToolError::usage("'" + pathText + "' names no port; give <component path>:<port>");
      const ComponentClient owner =
        ComponentClient::resolve(server(path.server), path.componentPath());
      return findPort(owner, path.port, path.text());
    }

  } // namespace detail
} // namespace rtctl
