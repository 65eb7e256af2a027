// Finding the loadable modules in the module folders and reading their
// component profiles with the layer's own profile program (rtcprof).
#ifndef RTM_DETAIL_MODULESCAN_H
#define RTM_DETAIL_MODULESCAN_H

#include <coil/Properties.h>

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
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
    };
    ModuleScanSettings moduleScanSettings(const coil::Properties& config);

    // What tells one version of a file from another.
    struct FileIdentity
    {
      dev_t device = 0;
      ino_t inode = 0;
      off_t size = 0;
      long long modifiedNs = 0;
      bool operator==(const FileIdentity& other) const;
    };

    struct ModuleFile
    {
      std::string path; // "<folder><file>"
      FileIdentity identity;
    };

    // Every regular file named "*.<suffix>" in the folders, each path once,
    // in folder order and then name order.
    std::vector<ModuleFile> findModuleFiles(const ModuleScanSettings& settings);

    // The layer's rtcprof: the one next to the running program, else the
    // one in the installed bin folder as seen from the layer's library
    // folder, else in "../bin" of that folder (the build tree). Empty when
    // none is there. The listing never runs a configured command.
    std::string layerProfileProgram();

    // "key: value" lines, split at the first ":", both sides trimmed;
    // lines without ":" are skipped. Keys keep the order of the text.
    coil::Properties parseProfileText(const std::string& text);

    // The profile programs the listing runs, each a child process that is
    // ended when its time is up and, all of them, at shut-down.
    class ProfileCommands
    {
    public:
      enum class Result
      {
        Profile,  // it printed a profile
        Failed,   // it could not run, failed, or printed no implementation_id
        TimedOut, // killed at the deadline
        Stopped,  // killed by stopAll()
      };
      struct Outcome
      {
        Result result = Result::Failed;
        coil::Properties profile;
      };

      // Runs "<program> <path>" (no shell) and reads the "key: value"
      // lines it prints.
      Outcome read(const std::string& program, const std::string& path,
                   std::chrono::steady_clock::time_point deadline);
      // Kills every child still running; none is started after this.
      void stopAll();

    private:
      bool track(pid_t pid);
      void untrack(pid_t pid);
      bool stopped();

      // Guards m_running and m_stopped; a leaf lock. A child leaves
      // m_running before it is reaped, so a pid killed here is never one
      // the system has handed out again.
      std::mutex m_mutex;
      std::set<pid_t> m_running;
      bool m_stopped = false;
    };
  } // namespace detail
} // namespace RTC

#endif
