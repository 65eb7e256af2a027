// Finding the loadable modules in the module folders and reading their
// component profiles with the profile command (rtcprof).
#ifndef RTM_DETAIL_MODULESCAN_H
#define RTM_DETAIL_MODULESCAN_H

#include <coil/Properties.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    struct ModuleScanSettings
    {
      // manager.modules.C++.load_paths, then manager.modules.load_path;
      // empty entries left out, each ending in "/".
      std::vector<std::string> folders;
      std::vector<std::string> suffixes; // manager.modules.C++.suffixes
      std::string profileCommand;        // manager.modules.C++.profile_cmd
    };
    ModuleScanSettings moduleScanSettings(const coil::Properties& config);

    // "<folder><file>" of every regular file named "*.<suffix>" in the
    // folders, each path once, in folder order and then name order.
    std::vector<std::string> findModuleFiles(const ModuleScanSettings& settings);

    // Runs "<command> <path>" (no shell) and reads the "key: value" lines
    // it prints. Empty when it cannot be run, does not end within `bound`
    // (it is then killed), exits with a status other than 0 or prints no
    // implementation_id.
    std::optional<coil::Properties> readModuleProfile(const std::string& command,
                                                      const std::string& path,
                                                      std::chrono::milliseconds bound);

    // "key: value" lines, split at the first ":", both sides trimmed;
    // lines without ":" are skipped. Keys keep the order of the text.
    coil::Properties parseProfileText(const std::string& text);
  } // namespace detail
} // namespace RTC

#endif
