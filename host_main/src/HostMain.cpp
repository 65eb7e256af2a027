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
    // The manager options that take a value.
    bool takesValue(const std::string& flag)
    {
      return flag == "-f" || flag == "-o" || flag == "-p" || flag == "-l";
    }

    // Why `path` cannot be read as a configuration file; empty when it can.
    std::string unreadableReason(const std::string& path)
    {
      struct stat info
      {
      };
      if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
      if (S_ISDIR(info.st_mode))
        return "it is a directory";
      std::ifstream in(path);
      if (!in)
        return std::strerror(errno != 0 ? errno : EACCES);
      return std::string();
    }

    extern "C" void interruptInstead(int)
    {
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
    for (std::size_t i = 0; i < args.size(); ++i)
      {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help")
          {
            out << usage;
            return 0;
          }
        if (arg == "--version")
          {
            out << program << " " PROGRAM_VERSION "\n";
            return 0;
          }
        if (!takesValue(arg) || i + 1 == args.size())
          continue;
        const std::string& value = args[++i];
        if (arg != "-f")
          continue;
        const std::string reason = unreadableReason(value);
        if (!reason.empty())
          {
            err << program << ": cannot read the configuration file \"" << value
                << "\" (-f): " << reason << std::endl;
            return 1;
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
           "be created).\n";
  }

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
    if (::sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      return;
    struct sigaction action
    {
    };
    action.sa_handler = interruptInstead;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
  }
} // namespace host_main
