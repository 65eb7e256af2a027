#include "rtweb/Server.h"

#include <omniORB4/CORBA.h>

#include <csignal>
#include <thread>

#include "detail/FrameHub.h"
#include "detail/HttpServer.h"
#include "detail/MessageLimit.h"
#include "detail/Routes.h"
#include "detail/SystemFeed.h"
#include "rtweb/ServerOptions.h"

namespace rtweb
{
  namespace
  {
    // The ORB of the server: every call bounded; its POA serves the
    // listeners the watched ports push their images to.
    class ServerOrb
    {
    public:
      explicit ServerOrb(std::chrono::milliseconds callTimeout)
      {
        const std::string timeout = std::to_string(callTimeout.count());
        const std::string limit = std::to_string(rtctl::detail::kDefaultMessageLimit);
        const char* options[][2] = {{"clientCallTimeOutPeriod", timeout.c_str()},
                                    {"clientConnectTimeOutPeriod", timeout.c_str()},
                                    {"supportPerThreadTimeOut", "1"},
                                    {"giopMaxMsgSize", limit.c_str()},
                                    {nullptr, nullptr}};
        int argc = 1;
        char program[] = "rtweb";
        char* argv[] = {program, nullptr};
        m_orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
      }
      ~ServerOrb() { m_orb->destroy(); }
      ServerOrb(const ServerOrb&) = delete;
      ServerOrb& operator=(const ServerOrb&) = delete;

      CORBA::ORB_ptr get() const { return m_orb.in(); }

    private:
      CORBA::ORB_var m_orb;
    };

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
      const ServerOrb orb(options.callTimeout);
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
