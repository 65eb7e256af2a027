// rtweb's command line: where it listens, which naming services it reads,
// whether it may change the system, and its bounds.
#ifndef RTWEB_SERVEROPTIONS_H
#define RTWEB_SERVEROPTIONS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "rtctl/Path.h"
#include "tools/Result.h"

namespace rtweb
{
  struct ListenAddress
  {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;

    std::string text() const; // "127.0.0.1:8080"
  };

  struct ServerOptions
  {
    bool help = false;
    bool version = false;
    ListenAddress listen;
    // The naming services read, in the order given; only paths on these are
    // ever resolved.
    std::vector<rtctl::NameServerAddress> nameServers;
    // Without it the server only reads: the page shows no controls and the
    // API refuses every action.
    bool control = false;
    // Connections served at once; one more is answered 503 and closed.
    std::size_t maxClients = 32;
    // Image streams and snapshots served at once.
    std::size_t maxStreams = 8;
    // The bound of every remote call the server makes.
    std::chrono::milliseconds callTimeout{3000};
    // How often the system is read again for the change feed.
    std::chrono::milliseconds refresh{1000};
  };

  // Parses the arguments after the program name; a failure is a usage error
  // that names the argument.
  tools::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& args);

  // Parses "HOST:PORT" or ":PORT" (host 127.0.0.1) or "PORT".
  tools::Result<ListenAddress> parseListenAddress(const std::string& text);

  std::string helpText();
} // namespace rtweb

#endif // RTWEB_SERVEROPTIONS_H
