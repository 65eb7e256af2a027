/*
 * Takes one command line from its arguments to an exit status. The configuration file option is
 * taken first and the rest parsed; help and version return before any setting is looked up.
 * Otherwise the name server address and the message limit are settled, and the verb runs with an
 * ORB and a session made for that one call. Failures reported here become one line on err with a
 * matching exit status.
 */
#include "rtctl/Tool.h"

#include <omniORB4/CORBA.h>

#include <cstdlib>
#include <fstream>

#include "detail/MessageLimit.h"
#include "detail/Session.h"
#include "detail/ToolError.h"
#include "detail/ToolOrb.h"
#include "detail/Verbs.h"
#include "rtctl/CommandLine.h"
#include "rtctl/ManagerConfigFile.h"
#include "rtctl/Path.h"

namespace rtctl
{
  namespace
  {

    constexpr const char* nameServerVariable = "RTCTL_NAMESERVER";
    constexpr const char* defaultNameServerHost = "localhost";
    // Bounds every remote call, so a peer that accepts connections but never
    // answers cannot hang the tool.
    constexpr unsigned long callTimeoutMs = 10000;
    constexpr unsigned long connectTimeoutMs = 5000;

    // $RTCTL_NAMESERVER, else corba.nameservers of the configuration file
    // (-f FILE, or rtc.conf when the working folder has one), else localhost.
    tools::Result<NameServerAddress>
    defaultNameServer(const boost::optional<std::string>& configFile)
    {
      const char* configured = std::getenv(nameServerVariable);
      // A variable that is set but empty counts as unset.
      if (!configured || !*configured)
        {
          // Only the implicit file is probed, so its absence is no error; a file given with -f is
          // passed on unchecked.
          const bool localFile = !configFile && std::ifstream(managerConfigFile).good();
          if (configFile || localFile)
            {
              // Three outcomes: an error ends the lookup, an address is used, and a file that
              // names no server falls through to the default host.
              const auto fromFile = configuredNameServer(configFile.value_or(managerConfigFile));
              if (!fromFile.ok())
                return tools::Result<NameServerAddress>::failure(fromFile.error());
              if (fromFile.value())
                return tools::Result<NameServerAddress>::success(*fromFile.value());
            }
          return parseNameServerAddress(defaultNameServerHost);
        }
      tools::Result<NameServerAddress> address = parseNameServerAddress(configured);
      // The prefix tells the user that the bad address came from the environment, not from the
      // command line.
      if (!address.ok())
        return tools::Result<NameServerAddress>::failure(std::string(nameServerVariable) + ": " +
                                                         address.error());
      return address;
    }

    // Hands the status back so that callers can print and return in one statement.
    int report(std::ostream& err, const std::string& message, int status)
    {
      err << "rtctl: " << message << "\n";
      return status;
    }

    int runVerbWithOrb(const Invocation& invocation, const NameServerAddress& server,
                       unsigned long messageLimit, std::ostream& out, std::ostream& err)
    {
      try
        {
          const detail::ToolOrb orb("rtctl", callTimeoutMs, connectTimeoutMs, messageLimit);
          // Declared after the ORB it uses, so it is destroyed first, also when the verb throws.
          detail::Session session(orb.get(), server);
          detail::runVerb(invocation, session, out, err);
          return exitSuccess;
        }
      catch (const detail::ToolError& failure)
        {
          // The exception carries its own exit status, which keeps usage errors, failures and
          // interrupts apart for the calling shell.
          return report(err, failure.what(), failure.exitStatus());
        }
      catch (const CORBA::SystemException& failure)
        {
          return report(err,
                        std::string("CORBA failure outside any remote call: ") + failure._name(),
                        exitFailure);
        }
    }

  } // namespace

  int runTool(const std::vector<std::string>& toolArgs, std::ostream& out, std::ostream& err)
  {
    std::vector<std::string> args = toolArgs;
    const tools::Result<boost::optional<std::string>> configFile = takeConfigFileOption(args);
    if (!configFile.ok())
      return report(err, configFile.error(), exitUsage);
    const tools::Result<Invocation> invocation = parseCommandLine(args);
    if (!invocation.ok())
      return report(err, invocation.error(), exitUsage);
    // Handled before the settings are read, so help still works when RTCTL_NAMESERVER holds a
    // malformed address.
    if (invocation.value().help)
      {
        out << helpText(invocation.value());
        return exitSuccess;
      }
    if (invocation.value().version)
      {
        out << "rtctl " PROGRAM_VERSION "\n";
        return exitSuccess;
      }
    const tools::Result<NameServerAddress> server = defaultNameServer(configFile.value());
    if (!server.ok())
      return report(err, server.error(), exitUsage);
    const tools::Result<unsigned long> limit = detail::messageLimit();
    if (!limit.ok())
      return report(err, limit.error(), exitUsage);
    return runVerbWithOrb(invocation.value(), server.value(), limit.value(), out, err);
  }

} // namespace rtctl
