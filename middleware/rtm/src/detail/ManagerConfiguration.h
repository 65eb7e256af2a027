// Building the manager's configuration: built-in defaults, configuration
// file, system information and command line.
#ifndef RTM_DETAIL_MANAGERCONFIGURATION_H
#define RTM_DETAIL_MANAGERCONFIGURATION_H

#include <coil/Properties.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // Every configuration key the manager knows, with its default (stored
    // as defaults, so a file or the command line overrides them).
    coil::Properties managerDefaults();

    // A start-up setting that cannot work; what() names the bad value.
    class StartupError : public std::runtime_error
    {
    public:
      using std::runtime_error::runtime_error;
    };

    // Why `path` cannot be read as a configuration file ("it is a
    // directory", the system's error text); empty when it can.
    std::string unreadableReason(const std::string& path);

    // What the command line asks for ("af:l:o:p:dh", --help, --version).
    struct ManagerArguments
    {
      std::string configFile; // -f, empty when absent
      bool master = false;    // -d
      bool help = false;      // -h or --help
      bool version = false;   // --version
      // An unknown option or one without its value; empty when there is
      // none.
      std::string usageError;
      // -o key:value, -p port, -a, in command-line order.
      std::vector<std::pair<std::string, std::string>> settings;
    };
    // An unknown option, or one without its value, is the usageError; argv
    // is left as it is.
    ManagerArguments parseManagerArguments(int argc, char** argv);

    // The configuration file to read: `requested` when given (StartupError
    // when it is not a file that can be read), else $RTC_MANAGER_CONFIG if
    // it can be opened, else the first openable of ./rtc.conf,
    // /etc/rtc.conf, /etc/rtc/rtc.conf, /usr/local/etc/rtc.conf,
    // /usr/local/etc/rtc/rtc.conf. Empty when there is none.
    std::string findManagerConfigFile(const std::string& requested);

    // defaults < file < system information (os.*, manager.pid) < -d <
    // -o/-p/-a; then "logger.file_name" is expanded with the name format
    // codes. StartupError as findManagerConfigFile.
    coil::Properties buildManagerConfig(const ManagerArguments& args);
    coil::Properties buildManagerConfig(int argc, char** argv);

    // The text of --help and of --version for the program `program`.
    std::string managerUsage(const std::string& program);
    std::string managerVersion(const std::string& program);
  } // namespace detail
} // namespace RTC

#endif
