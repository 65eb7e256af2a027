#include "rtweb/Server.h"

#include <omniORB4/CORBA.h>

#include <csignal>
#include <thread>

#include "detail/FrameHub.h"
#include "detail/HttpServer.h"
#include "detail/MessageLimit.h"
#include "detail/Routes.h"
#include "detail/SystemFeed.h"
#include "detail/ToolOrb.h"
#include "rtweb/ServerOptions.h"

namespace rtweb
{
  namespace
  {
    int waitForShutdownSignal()
    {
      sigset_t signals;
      sigemptyset(&signals);
      sigaddset(&signals, SIGINT);
      sigaddset(&signals, SIGTERM);
      int received = 0;
      sigwait(&signals, &received);
      return received;
    }

    int serve(const ServerOptions& options, std::ostream& out, std::ostream& err)
    {
      // Its POA serves the listeners the watched ports push their images to.
      const auto timeout = static_cast<unsigned long>(options.callTimeout.count());
      const rtctl::detail::ToolOrb orb("rtweb", timeout, timeout,
                                       rtctl::detail::defaultMessageLimit);
      detail::SystemFeed feed(orb.get(), options.nameServers, options.refresh, options.control);
      detail::FrameHub hub(orb.get(), options.maxStreams);
      detail::Routes routes(orb.get(), options, feed, hub);
      detail::HttpServer server(options, routes);
      const tools::Result<unsigned short> port = server.listen();
      if (!port.ok())
        {
          err << "rtweb: " << port.error() << "\n";
          return exitFailure;
        }
      out << "rtweb: serving http://" << options.listen.host << ":" << port.value() << "/ "
          << (options.control ? "with control" : "read-only") << std::endl;
      std::thread accepting([&server] { server.run(); });
      waitForShutdownSignal();
      // Every client loop sees the server stopping before its waits wake.
      server.stop();
      feed.stop();
      hub.stop();
      accepting.join();
      return exitSuccess;
    }
  } // namespace

  int runServer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
  {
    const tools::Result<ServerOptions> options = parseServerOptions(args);
    if (!options.ok())
      {
        err << "rtweb: " << options.error() << "\n";
        return exitUsage;
      }
    if (options.value().help)
      {
        out << helpText();
        return exitSuccess;
      }
    if (options.value().version)
      {
        out << "rtweb " PROGRAM_VERSION "\n";
        return exitSuccess;
      }
    try
      {
        return serve(options.value(), out, err);
      }
    catch (const CORBA::SystemException& failure)
      {
        err << "rtweb: CORBA failure outside any remote call: " << failure._name() << "\n";
        return exitFailure;
      }
  }
} // namespace rtweb
