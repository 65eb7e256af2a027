// The manager's listing of loadable modules: the profiles of the module
// files, each read once per version of its file, within a bound for the
// whole listing.
#ifndef RTM_DETAIL_LOADABLEMODULESCAN_H
#define RTM_DETAIL_LOADABLEMODULESCAN_H

#include "detail/ModuleScan.h"

#include <coil/Properties.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    struct ModuleScanBounds
    {
      std::chrono::milliseconds perFile;
      std::chrono::milliseconds whole;
      unsigned parallel; // profile programs running at once
    };

    class LoadableModuleScan
    {
    public:
      LoadableModuleScan(std::string profileProgram, ModuleScanBounds bounds);
      LoadableModuleScan(const LoadableModuleScan&) = delete;
      LoadableModuleScan& operator=(const LoadableModuleScan&) = delete;

      // The profile of every module file of the folders, with
      // "module_file_name" and "module_file_path" added, in the order of
      // findModuleFiles. A file is read again only when its identity
      // (device, inode, size, modification time) changed; a file without
      // a profile is remembered as such too. A file whose program ran out
      // of its own time counts as one without a profile; one cut short by
      // the bound of the whole listing is left out and read next time.
      std::vector<coil::Properties> list(const ModuleScanSettings& settings);
      // Ends the profile programs still running; later listings answer
      // from what is known.
      void stop();

      const std::string& profileProgram() const { return m_program; }

    private:
      struct Known
      {
        FileIdentity identity;
        std::optional<coil::Properties> profile; // none: the file has no profile
      };
      std::optional<Known> readProfile(const ModuleFile& file,
                                       std::chrono::steady_clock::time_point listingDeadline);
      void readAll(const std::vector<ModuleFile>& files, std::map<std::string, Known>& read);

      const std::string m_program;
      const ModuleScanBounds m_bounds;
      ProfileCommands m_commands;
      // Held through a listing, so one listing at a time reads the files
      // and the next finds what it read; guards m_known. Taken by nothing
      // else of the manager.
      std::mutex m_listingMutex;
      std::map<std::string, Known> m_known;
    };
  } // namespace detail
} // namespace RTC

#endif
