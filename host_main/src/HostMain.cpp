/*
 * Screens a host's command line and adjusts process-wide settings around the manager's start.
 * answerBeforeManager walks the arguments from left to right, and the first one that calls for an
 * answer decides the exit status. raiseMessageLimit works through the environment, so it has to
 * run before the ORB reads it. handleTerminationAsInterrupt inspects the SIGTERM action in force,
 * so it has to run after the middleware has installed its handlers.
 */
#include <host_main/HostMain.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

namespace host_main
{
  namespace
  {
    // The manager's one-letter options: those that take a value, and those
    // that do not (-h is answered here).
    bool takesValue(char flag)
    {
      return flag == 'f' || flag == 'o' || flag == 'p' || flag == 'l';
    }

    bool isFlag(char flag)
    {
      return flag == 'a' || flag == 'd' || flag == 'h';
    }

    // Why `path` cannot be read as a configuration file; empty when it can.
    std::string unreadableReason(const std::string& path)
    {
      struct stat info
      {
      };
      if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
      // Ruled out before the open, since on Linux an ifstream can open a directory and fail only
      // when reading.
      if (S_ISDIR(info.st_mode))
        return "it is a directory";
      std::ifstream in(path);
      // Falls back to EACCES when the failed open left no errno, so that the message does not
      // report success as the reason.
      if (!in)
        return std::strerror(errno != 0 ? errno : EACCES);
      return std::string();
    }

    // Runs in signal context, so it keeps to the async-signal-safe kill() and getpid(); the
    // shut-down itself is left to whatever handles SIGINT.
    extern "C" void interruptInstead(int)
    {
      // The interrupted code may be about to check errno after a call of its own, so kill() must
      // not change it.
      const int savedErrno = errno;
      ::kill(::getpid(), SIGINT);
      errno = savedErrno;
    }
  } // namespace

  boost::optional<int> answerBeforeManager(const std::string& program,
                                           const std::vector<std::string>& args,
                                           const std::string& usage, std::ostream& out,
                                           std::ostream& err)
  {
    // Order matters: "--help -x" prints the usage and returns 0, while "-x --help" returns 2.
    for (std::size_t i = 0; i < args.size(); ++i)
      {
        const std::string& arg = args[i];
        // Nothing after "--" is examined, not even --help.
        if (arg == "--")
          break;
        if (arg == "--help")
          {
            out << usage;
            return 0;
          }
        if (arg == "--version")
          {
            out << program << " " PROGRAM_VERSION "\n";
            return 0;
          }
        if (arg.size() < 2 || arg[0] != '-')
          continue; // not an option: the manager ignores it
        // A cluster of one-letter options ("-ad"), the last of which may
        // take a value, attached ("-okey:value") or as the next argument.
        for (std::size_t at = 1; at < arg.size(); ++at)
          {
            const char flag = arg[at];
            // An unknown long option is reported whole, an unknown letter on its own: "-ax"
            // complains about "-x".
            if (arg[1] == '-' || (!takesValue(flag) && !isFlag(flag)))
              {
                err << program << ": unknown option '"
                    << (arg[1] == '-' ? arg : "-" + std::string(1, flag)) << "' (see --help)"
                    << std::endl;
                return 2;
              }
            if (flag == 'h')
              {
                out << usage;
                return 0;
              }
            if (!takesValue(flag))
              continue;
            // A value is missing only when the letter ends its cluster and no argument follows.
            if (at + 1 == arg.size() && i + 1 == args.size())
              {
                err << program << ": option -" << flag << " needs a value (see --help)"
                    << std::endl;
                return 2;
              }
            // "-okey:value" yields "key:value" from the same argument; "-af rtc.conf" takes the
            // next one, and ++i keeps the outer loop from examining it as an option. A next
            // argument that starts with '-' is taken as the value too.
            const std::string value = at + 1 < arg.size() ? arg.substr(at + 1) : args[++i];
            if (flag == 'f')
              {
                const std::string reason = unreadableReason(value);
                if (!reason.empty())
                  {
                    err << program << ": cannot read the configuration file \"" << value
                        << "\" (-f): " << reason << std::endl;
                    return 1;
                  }
              }
            // The rest of the cluster was the value, so its letters must not be read as options.
            break;
          }
      }
    return boost::none;
  }

  std::string managerOptionsUsage(const std::string& program, const std::string& description)
  {
    return "Usage: " + program + " [options]\n" + description +
           "\n"
           "  -f FILE        the manager configuration file\n"
           "  -o KEY:VALUE   set a configuration key (repeatable; wins over the file)\n"
           "  -p PORT        the ORB's port\n"
           "  -a             no manager servant\n"
           "  -d             run as master manager\n"
           "  -h, --help     this text\n"
           "      --version  the program's version\n"
           "Exit status: 0 after a normal shut-down (SIGINT, SIGTERM), 1 when the\n"
           "start-up fails (a -f file that cannot be read, a component that cannot\n"
           "be created), 2 for an unknown option or one without its value.\n";
  }

  // 268435456 is 256 * 1024 * 1024; the final 0 makes setenv keep a value that is already there.
  void raiseMessageLimit()
  {
    // omniORB reads its settings from the environment too; ORB_init's
    // arguments (corba.args) win over it.
    ::setenv("ORBgiopMaxMsgSize", "268435456", 0);
  }

  void handleTerminationAsInterrupt()
  {
    struct sigaction current
    {
    };
    // A handler or SIG_IGN already in place is respected. This also makes a second call harmless,
    // as it finds interruptInstead installed and returns.
    if (::sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      return;
    struct sigaction action
    {
    };
    action.sa_handler = interruptInstead;
    sigemptyset(&action.sa_mask);
    // Lets system calls interrupted by SIGTERM resume where the platform allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
  }
} // namespace host_main
