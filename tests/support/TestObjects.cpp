/*
 * Builds shared-memory object names that carry the tag and the process id, and uses that id to
 * recognise and unlink objects whose process has ended. The cleanup runs once per tag in each
 * process, before the first name for that tag is returned.
 */
#include "support/TestObjects.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

namespace test_support
{
  namespace
  {
    // Signal 0 delivers nothing and only checks that the process exists. A failure other than
    // ESRCH, such as EPERM for another user's process, counts as alive.
    bool processGone(const std::string& pid)
    {
      return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
    }

    // The objects of `tag` left by test processes that are gone.
    void removeLeftovers(const std::string& tag)
    {
      // With tag "img", "r12_img_345_a" matches and the second group holds the pid, 345.
      const std::regex ours("^(r[0-9]+_)?" + tag + "_([0-9]+)(_.*)?$");
      std::vector<std::string> left;
      if (DIR* dir = ::opendir("/dev/shm"))
        {
          while (const dirent* entry = ::readdir(dir))
            {
              std::smatch match;
              const std::string name = entry->d_name;
              if (std::regex_match(name, match, ours) && processGone(match[2].str()))
                left.push_back(name);
            }
          ::closedir(dir);
        }
      for (const std::string& name : left)
        ::shm_unlink(("/" + name).c_str());
    }
  } // namespace

  std::string testObjectName(const std::string& tag)
  {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // insert reports true only for a new tag. The lock is held during the sweep, so a second
      // thread gets its name only after the leftovers are gone.
      if (swept.insert(tag).second)
        removeLeftovers(tag);
    }
    const char* run = std::getenv(testRunVariable);
    const std::string prefix = run && *run ? "r" + std::string(run) + "_" : "";
    return prefix + tag + "_" + std::to_string(::getpid());
  }
} // namespace test_support
