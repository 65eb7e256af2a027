/*
 * Turns the command line, a configuration file and built-in defaults into one property set for the
 * manager. The arguments are first parsed into a ManagerArguments value; buildManagerConfig then
 * starts from the defaults and lays over them the file that findManagerConfigFile picks, facts
 * about the host, and the command-line settings. A later layer overwrites an earlier one, so the
 * order of the steps there decides which source wins. Parsing goes through getopt, whose global
 * state is guarded by one mutex. Helpers also produce the usage and version texts.
 */
#include "detail/ManagerConfiguration.h"

#include "detail/NameFormat.h"
#include "detail/ReleasedBehaviour.h"

#include <coil/stringutil.h>

#include <omniORB4/CORBA.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <mutex>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      struct ConfigDefault
      {
        const char* key;
        const char* value;
      };

      // The one table of manager configuration defaults.
      const ConfigDefault configDefaults[] = {
        {"config.version", "1.1.2"},
        {"openrtm.name", "OpenRTM-aist-1.1.2"},
        {"openrtm.version", "1.1.2"},
        {"corba.id", "omniORB"},
        {"corba.args", ""},
        {"corba.endpoint", ""},
        {"corba.nameservers", "localhost"},
        {"corba.master_manager", "localhost:2810"},
        {"corba.nameservice.replace_endpoint", "NO"},
        {"naming.enable", "YES"},
        {"naming.type", "corba"},
        {"naming.formats", "%h.host_cxt/%n.rtc"},
        {"naming.update.enable", "YES"},
        {"naming.update.interval", "10.0"},
        {"logger.enable", "YES"},
        {"logger.file_name", "./rtc%p.log"},
        {"logger.date_format", "%b %d %H:%M:%S.%Q"},
        {"logger.log_level", "INFO"},
        {"logger.stream_lock", "NO"},
        {"logger.master_logger", ""},
        {"timer.enable", "YES"},
        {"timer.tick", "0.1"},
        {"exec_cxt.periodic.type", "PeriodicExecutionContext"},
        {"exec_cxt.periodic.rate", "1000"},
        {"exec_cxt.evdriven.type", "EventDrivenExecutionContext"},
        {"manager.name", "manager"},
        {"manager.instance_name", "manager"},
        {"manager.naming_formats", "%h.host_cxt/%n.mgr"},
        {"manager.refstring_path", "/var/log/rtcmanager.ref"},
        {"manager.is_master", "NO"},
        {"manager.corba_servant", "YES"},
        {"manager.shutdown_on_nortcs", "YES"},
        {"manager.shutdown_auto", "YES"},
        {"manager.auto_shutdown_duration", "10.0"},
        {"manager.modules.load_path", "./"},
        {"manager.modules.abs_path_allowed", "YES"},
        {"manager.modules.C++.load_paths", "./"},
        {"manager.modules.C++.suffixes", "so"},
        {"manager.modules.C++.manager_cmd", "rtcd"},
        {"manager.modules.C++.profile_cmd", "rtcprof"},
        {"manager.modules.Python.load_paths", "./"},
        {"manager.modules.Python.suffixes", "py"},
        {"manager.modules.Python.manager_cmd", "rtcd_python"},
        {"manager.modules.Python.profile_cmd", "rtcprof_python"},
        {"manager.modules.Java.load_paths", "./"},
        {"manager.modules.Java.suffixes", "class"},
        {"manager.modules.Java.manager_cmd", "rtcd_java"},
        {"manager.modules.Java.profile_cmd", "rtcprof_java"},
        {"manager.supported_languages", "C++, Python, Java"},
        {"manager.command", "rtcd"},
        {"sdo.service.provider.enabled_service", "ALL"},
        {"sdo.service.consumer.enabled_service", "ALL"},
        {"module.conf_path", ""},
        {"module.load_path", ""},
      };

      // Tried from top to bottom, and the first that opens wins: with both ./rtc.conf and
      // /etc/rtc.conf present, the one in the working directory is used. managerUsage prints this
      // list, so the two must be kept in step.
      const char* const configFileCandidates[] = {
        "./rtc.conf",
        "/etc/rtc.conf",
        "/etc/rtc/rtc.conf",
        "/usr/local/etc/rtc.conf",
        "/usr/local/etc/rtc/rtc.conf",
      };

      const char* const configFileVariable = "RTC_MANAGER_CONFIG";

      // getopt keeps its state in globals.
      std::mutex getoptMutex;

      // Accepts decimal digits only, so "2810" passes while "", "-1" and "28a" do not. The size of
      // the number is not checked.
      bool isNumber(const std::string& text)
      {
        if (text.empty())
          return false;
        for (char c : text)
          if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        return true;
      }

      bool canOpen(const std::string& path)
      {
        return !path.empty() && std::ifstream(path).good();
      }

      // If uname fails, the os.* keys are left as they were, while the process id is still
      // recorded.
      void addSystemInformation(coil::Properties& config)
      {
        utsname u{};
        if (::uname(&u) == 0)
          {
            config.setProperty("os.name", u.sysname);
            config.setProperty("os.release", u.release);
            config.setProperty("os.version", u.version);
            config.setProperty("os.arch", u.machine);
            config.setProperty("os.hostname", u.nodename);
          }
        config.setProperty("manager.pid", std::to_string(::getpid()));
      }
    } // namespace

    // An empty result means the file can be read. Otherwise the text is worded to follow a colon
    // in the StartupError message of findManagerConfigFile.
    std::string unreadableReason(const std::string& path)
    {
      struct stat info
      {
      };
      if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
      // Tested separately because opening a directory for reading can succeed on Linux, and the
      // stream check below would then let it through.
      if (S_ISDIR(info.st_mode))
        return "it is a directory";
      std::ifstream in(path);
      if (!in.good())
        return std::strerror(errno);
      return "";
    }

    // Uses setDefault instead of setProperty, so that these values sit beneath whatever a file or
    // an option sets later.
    coil::Properties managerDefaults()
    {
      coil::Properties defaults;
      for (const ConfigDefault& d : configDefaults)
        defaults.setDefault(d.key, d.value);
      return defaults;
    }

    // Collects settings without applying them. They keep their command-line order in
    // result.settings, where a later entry for the same key wins. Only the first mistake is kept
    // in usageError, and parsing goes on after it.
    ManagerArguments parseManagerArguments(int argc, char** argv)
    {
      ManagerArguments result;
      if (argc <= 0 || argv == nullptr)
        return result;
      // getopt may permute its vector; the caller's argv stays untouched.
      std::vector<char*> args(argv, argv + argc);
      args.push_back(nullptr);

      std::lock_guard<std::mutex> guard(getoptMutex);
      optind = 0; // full re-initialisation for glibc
      const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
      };
      // The leading ':' and opterr = 0: getopt reports nothing itself, the
      // manager names the mistake.
      opterr = 0;
      int opt;
      // The letters followed by a colon take a value: f, l, o and p. The long --version has no
      // short form, since V is not in the string, so -V is reported as unknown.
      while ((opt = ::getopt_long(argc, args.data(), ":af:l:o:p:dh", longOptions, nullptr)) != -1)
        {
          switch (opt)
            {
            case '?':
              // optopt holds the offending letter, giving for example '-x'. For an unknown long
              // option it is 0, and the word itself is taken from the vector, where optind already
              // points past it.
              if (result.usageError.empty())
                result.usageError = "unknown option '" +
                                    (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                                 : std::string(args[optind - 1])) +
                                    "'";
              break;
            case ':':
              if (result.usageError.empty())
                result.usageError = "option " +
                                    (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                                 : std::string(args[optind - 1])) +
                                    " needs a value";
              break;
            case 'h':
            case 'V':
              if (behavesAsReleased("lenient-options"))
                std::cerr << "invalid option: " << args[optind - 1] << std::endl;
              else
                (opt == 'h' ? result.help : result.version) = true;
              break;
            case 'f':
              result.configFile = optarg;
              break;
            case 'o':
              {
                std::string arg(optarg);
                // Split at the first colon only, so a value may contain more of them:
                // corba.master_manager:host:2810 gives the key corba.master_manager and the value
                // host:2810. An argument without a colon adds nothing.
                std::string::size_type colon = arg.find(':');
                if (colon == std::string::npos)
                  break;
                std::string key = arg.substr(0, colon);
                std::string value = arg.substr(colon + 1);
                coil::eraseBothEndsBlank(key);
                coil::eraseBothEndsBlank(value);
                result.settings.emplace_back(key, value);
                break;
              }
            case 'p':
              // -p 2810 becomes corba.endpoints = ":2810", a port with no host; a value that is
              // not all digits adds nothing.
              if (isNumber(optarg))
                result.settings.emplace_back("corba.endpoints", std::string(":") + optarg);
              break;
            case 'a':
              result.settings.emplace_back("manager.corba_servant", "NO");
              break;
            case 'd':
              result.master = true;
              break;
            default: // 'l' is accepted and ignored
              break;
            }
        }
      // Leaves getopt ready to start afresh for the next scan, since its index is a process-wide
      // global.
      optind = 0;
      return result;
    }

    // Returns the path to load, or an empty string when there is none, which means running without
    // a file. A file asked for explicitly is held to a stricter rule than the others: if it cannot
    // be read, the start-up normally fails, whereas a variable or candidate naming a file that
    // does not open is passed over.
    std::string findManagerConfigFile(const std::string& requested)
    {
      if (!requested.empty())
        {
          const std::string reason = unreadableReason(requested);
          // In this mode the unreadable file is dropped and the usual search runs. The call cannot
          // recurse further, because an empty request skips this branch.
          if (!reason.empty() && behavesAsReleased("lenient-options"))
            return findManagerConfigFile("");
          if (!reason.empty())
            throw StartupError("cannot read the configuration file \"" + requested +
                               "\" (-f): " + reason);
          return requested;
        }
      const char* fromEnvironment = std::getenv(configFileVariable);
      if (fromEnvironment && canOpen(fromEnvironment))
        return fromEnvironment;
      for (const char* candidate : configFileCandidates)
        if (canOpen(candidate))
          return candidate;
      return "";
    }

    coil::Properties buildManagerConfig(int argc, char** argv)
    {
      return buildManagerConfig(parseManagerArguments(argc, argv));
    }

    // The help, version and usageError fields are not looked at here, so a caller interested in
    // them has to parse the arguments itself and check them first.
    coil::Properties buildManagerConfig(const ManagerArguments& args)
    {
      coil::Properties config = managerDefaults();

      std::string file = findManagerConfigFile(args.configFile);
      if (!file.empty())
        {
          std::ifstream in(file);
          config.load(in);
        }
      // Placed after the file, so that the values found on this host replace what the file gives
      // for the same keys; an -o setting can still change them.
      addSystemInformation(config);
      // Set before the loop below, so -d together with -o manager.is_master:NO ends up as NO.
      if (args.master)
        config.setProperty("manager.is_master", "YES");
      for (const auto& setting : args.settings)
        config.setProperty(setting.first, setting.second);

      // Formatted last because the pattern is expanded against the finished configuration,
      // including manager.pid and the -o settings.
      config.setProperty("logger.file_name",
                         formatName(config.getProperty("logger.file_name"), config, config));
      return config;
    }

    // The option list repeats by hand what parseManagerArguments accepts and must change with it.
    std::string managerUsage(const std::string& program)
    {
      return "Usage: " + program +
             " [options]\n"
             "Starts the middleware's manager with the components this program hosts.\n"
             "  -f FILE        the manager configuration file (default: $RTC_MANAGER_CONFIG,\n"
             "                 else ./rtc.conf, /etc/rtc.conf, /etc/rtc/rtc.conf,\n"
             "                 /usr/local/etc/rtc.conf, /usr/local/etc/rtc/rtc.conf)\n"
             "  -o KEY:VALUE   set a configuration key (repeatable; wins over the file)\n"
             "  -p PORT        the ORB's port (corba.endpoints :PORT)\n"
             "  -a             no manager servant\n"
             "  -d             run as master manager\n"
             "  -l ARG         accepted and ignored\n"
             "  -h, --help     this text\n"
             "      --version  the program's version\n"
             "Exit status: 0 after a normal shut-down (SIGINT, SIGTERM, exit of the last\n"
             "component); 1 when the start-up fails: a -f file that cannot be read, an\n"
             "unknown execution context type (exec_cxt.periodic.type), a component that\n"
             "cannot be created. A bad exec_cxt.periodic.rate or logger.log_level is\n"
             "logged at WARN and its default is used.\n";
    }

    std::string managerVersion(const std::string& program)
    {
      return program +
             " " PROGRAM_VERSION "\n"
             "middleware: OpenRTM-aist 1.1.2 compatible layer on omniORB " +
             std::string(omniORB::versionString()) + "\n";
    }
  } // namespace detail
} // namespace RTC
