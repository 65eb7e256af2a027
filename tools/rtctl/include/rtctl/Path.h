#ifndef RTCTL_PATH_H
#define RTCTL_PATH_H

#include <string>
#include <vector>

#include "tools/Result.h"

namespace rtctl
{

  // Port a name server listens on when an address gives none.
  constexpr int defaultNameServerPort = 2809;

  // "host[:port]" of a CORBA naming service.
  struct NameServerAddress
  {
    std::string host;
    int port = defaultNameServerPort;

    std::string text() const;     // "host:port"
    std::string corbaloc() const; // "corbaloc::host:port/NameService"
    bool operator==(const NameServerAddress& other) const;
  };

  // One component of a CORBA name, unescaped.
  struct NameComponent
  {
    std::string id;
    std::string kind;

    bool operator==(const NameComponent& other) const;
  };

  // A place in the naming tree: a name server, the name below its root
  // context, and optionally a port of the component the name denotes.
  struct ObjectPath
  {
    NameServerAddress server;
    std::vector<NameComponent> names; // empty: the server's root context
    std::string port;                 // empty: not a port path

    bool isPortPath() const { return !port.empty(); }
    // The same path without its port part.
    ObjectPath componentPath() const;
    ObjectPath child(const NameComponent& name) const;
    // Canonical absolute form, e.g. "/localhost:2809/h.host_cxt/c0.rtc:in".
    std::string text() const;
  };

  // Parses "host" or "host:port".
  tools::Result<NameServerAddress> parseNameServerAddress(const std::string& text);

  // Parses an absolute path "/host[:port]/id.kind/.../id.kind[:port]" or a
  // path relative to the default server's root ("id.kind/..."; "" is the root
  // itself). Inside ids and kinds a backslash escapes the next character;
  // each element splits into id and kind at its last unescaped '.', so dotted
  // host names such as "host.example.com.host_cxt" keep their dots. The port
  // part starts at the first unescaped ':' of the last element. Empty
  // elements (doubled or trailing '/') are ignored.
  tools::Result<ObjectPath> parsePath(const std::string& text,
                                      const NameServerAddress& defaultServer);

  // "id.kind" (just "id" when the kind is empty) with '\\', '/' and ':'
  // escaped, and every '.' that parsing would take for the id/kind separator,
  // so the text parses back to the same component.
  std::string formatNameComponent(const NameComponent& name);

} // namespace rtctl

#endif // RTCTL_PATH_H
