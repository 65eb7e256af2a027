// Building the manager's configuration: built-in defaults, configuration
// file, system information and command line.
#ifndef RTM_DETAIL_MANAGERCONFIGURATION_H
#define RTM_DETAIL_MANAGERCONFIGURATION_H

#include <coil/Properties.h>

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

    // What the command line asks for ("af:l:o:p:d").
    struct ManagerArguments
    {
      std::string configFile;  // -f, empty when absent
      bool master = false;     // -d
      // -o key:value, -p port, -a, in command-line order.
      std::vector<std::pair<std::string, std::string>> settings;
    };
    // Unknown options are reported on standard error and skipped; argv is
    // left as it is.
    ManagerArguments parseManagerArguments(int argc, char** argv);

    // The configuration file to read: `requested` if it can be opened, else
    // $RTC_MANAGER_CONFIG if it can, else the first openable of
    // ./rtc.conf, /etc/rtc.conf, /etc/rtc/rtc.conf, /usr/local/etc/rtc.conf,
    // /usr/local/etc/rtc/rtc.conf. Empty when there is none.
    std::string findManagerConfigFile(const std::string& requested);

    // defaults < file < system information (os.*, manager.pid) < -d <
    // -o/-p/-a; then "logger.file_name" is expanded with the name format
    // codes.
    coil::Properties buildManagerConfig(int argc, char** argv);
  }
}

#endif
