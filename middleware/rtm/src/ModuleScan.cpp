/*
 * Lists the module files in the configured folders and obtains a module's profile by running a
 * separate program on it, so the module is not loaded into this process here. moduleScanSettings()
 * feeds findModuleFiles(); ProfileCommands::read() takes a program, such as the one
 * layerProfileProgram() finds, and a path, and passes the program's output to parseProfileText().
 * Reads may run in several threads while another calls stopAll(). They share the set of running
 * children and the stop flag, both guarded by m_mutex.
 */
#include "detail/ModuleScan.h"

#include <coil/stringutil.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <set>
#include <sstream>

extern char** environ;

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Uses stat(), which follows symbolic links, so a link to a regular file counts and gets the
      // identity of its target. Folders, devices and paths that cannot be examined yield nullopt.
      std::optional<FileIdentity> regularFileIdentity(const std::string& path)
      {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
          return std::nullopt;
        FileIdentity identity;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        identity.size = info.st_size;
        // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005
        // and two changes within one second can still differ.
        identity.modifiedNs =
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        return identity;
      }

      std::string folderOf(const std::string& path)
      {
        const std::string::size_type slash = path.rfind('/');
        return slash == std::string::npos ? "." : path.substr(0, slash);
      }

      bool isRunnable(const std::string& path)
      {
        return regularFileIdentity(path) && ::access(path.c_str(), X_OK) == 0;
      }

      const char* const profileProgramName = "rtcprof";

      // The name must be longer than the ending: with the suffix "so", "a.so" matches but a file
      // called just ".so" does not.
      bool hasSuffix(const std::string& name, const std::vector<std::string>& suffixes)
      {
        for (const std::string& suffix : suffixes)
          {
            const std::string ending = "." + suffix;
            if (name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
              return true;
          }
        return false;
      }

      std::vector<std::string> folderEntries(const std::string& folder)
      {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
          return names;
        while (struct dirent* entry = ::readdir(dir))
          names.push_back(entry->d_name);
        ::closedir(dir);
        // readdir() promises no order; sorting makes the result of a scan repeatable.
        std::sort(names.begin(), names.end());
        return names;
      }

      // Closes both ends of a pipe that are still open.
      struct Pipe
      {
        int fd[2] = {-1, -1};
        ~Pipe()
        {
          for (int end : fd)
            if (end >= 0)
              ::close(end);
        }
        void closeEnd(int i)
        {
          ::close(fd[i]);
          // Marks the end as closed, so that the destructor does not close a descriptor number
          // that may have been reused by then.
          fd[i] = -1;
        }
      };

      // Reads the child's output until it closes it (or reading fails) or
      // the deadline passes; false on time-out.
      bool readUntilClosed(int fd, std::chrono::steady_clock::time_point deadline,
                           std::string& text)
      {
        char buffer[4096];
        for (;;)
          {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now());
            // Must come before poll(), which takes a negative time-out as "wait without limit".
            // Less than a whole millisecond left already counts as a time-out.
            if (left.count() <= 0)
              return false;
            struct pollfd ready = {fd, POLLIN, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR)
              continue;
            if (n == 0)
              return false;
            // A failed poll or read ends the reading without being a time-out; the child's exit
            // status then decides in read().
            if (n < 0)
              return true;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
              continue;
            if (got <= 0)
              return true;
            text.append(buffer, static_cast<std::size_t>(got));
          }
      }

      // Whether the child has ended by the deadline; it is not reaped.
      bool exitsBy(pid_t pid, std::chrono::steady_clock::time_point deadline)
      {
        siginfo_t info;
        for (;;)
          {
            // With WNOHANG, waitid() also returns 0 when the child is still running. Only si_pid
            // tells the two cases apart, so it is reset before each call. WNOWAIT leaves the ended
            // child as a zombie, which keeps its pid from being reused until read() reaps it.
            info.si_pid = 0;
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
              return true;
            if (std::chrono::steady_clock::now() >= deadline)
              return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
      }
    } // namespace

    ModuleScanSettings moduleScanSettings(const coil::Properties& config)
    {
      ModuleScanSettings settings;
      std::vector<std::string> folders =
        coil::split(config.getProperty("manager.modules.C++.load_paths"), ",", true);
      // These folders come after the C++ specific ones and are therefore scanned later.
      for (const std::string& folder :
           coil::split(config.getProperty("manager.modules.load_path"), ",", true))
        folders.push_back(folder);
      for (std::string& folder : folders)
        {
          // findModuleFiles() appends the file name directly, so each folder has to end in a
          // slash.
          if (folder.back() != '/')
            folder += "/";
          settings.folders.push_back(folder);
        }
      settings.suffixes =
        coil::split(config.getProperty("manager.modules.C++.suffixes"), ",", true);
      return settings;
    }

    // Replacing a file or rewriting it in place normally changes at least one of these fields,
    // which makes the old and new identity unequal.
    bool FileIdentity::operator==(const FileIdentity& other) const
    {
      return device == other.device && inode == other.inode && size == other.size &&
             modifiedNs == other.modifiedNs;
    }

    std::vector<ModuleFile> findModuleFiles(const ModuleScanSettings& settings)
    {
      std::vector<ModuleFile> files;
      // A folder listed in both settings would otherwise yield its files twice. Paths are compared
      // as text, so one file reached through two different paths is listed twice.
      std::set<std::string> seen;
      for (const std::string& folder : settings.folders)
        for (const std::string& name : folderEntries(folder))
          {
            const std::string path = folder + name;
            if (!hasSuffix(name, settings.suffixes) || seen.count(path) != 0)
              continue;
            if (std::optional<FileIdentity> identity = regularFileIdentity(path))
              {
                seen.insert(path);
                files.push_back(ModuleFile{path, *identity});
              }
          }
      return files;
    }

    // Tries the folder of the running executable first, then places relative to the library that
    // contains this function. The first candidate that is a regular, executable file wins; an
    // empty string means none was found, and read() then starts nothing.
    std::string layerProfileProgram()
    {
      std::vector<std::string> candidates;
      char program[4096];
      // readlink() does not terminate the text, so the returned length marks its end.
      const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
      if (length > 0)
        candidates.push_back(folderOf(std::string(program, static_cast<std::size_t>(length))) +
                             "/" + profileProgramName);
      Dl_info library;
      if (::dladdr(reinterpret_cast<const void*>(&layerProfileProgram), &library) != 0 &&
          library.dli_fname != nullptr)
        {
          // The installed tree's bin folder, then the build tree's.
          const std::string libraryFolder = folderOf(library.dli_fname);
          candidates.push_back(libraryFolder + "/" RTM_LIB_TO_BIN "/" + profileProgramName);
          candidates.push_back(libraryFolder + "/../bin/" + profileProgramName);
        }
      for (const std::string& candidate : candidates)
        if (isRunnable(candidate))
          return candidate;
      return "";
    }

    coil::Properties parseProfileText(const std::string& text)
    {
      coil::Properties profile;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        {
          // Only the first colon separates: "a: b:c" gives the key "a" and the value "b:c". Lines
          // without a colon or with an empty key are skipped.
          const std::string::size_type colon = line.find(':');
          if (colon == std::string::npos)
            continue;
          std::string key = line.substr(0, colon);
          std::string value = line.substr(colon + 1);
          coil::eraseBothEndsBlank(key);
          coil::eraseBothEndsBlank(value);
          if (!key.empty())
            profile.setProperty(key, value);
        }
      return profile;
    }

    // Runs the program with the path as its only argument and collects its standard output. The
    // deadline covers both the output and the exit of the child. When the program cannot be
    // started, fails or prints no usable profile, the outcome keeps its initial result. Once
    // spawned, the child is reaped on every return path.
    ProfileCommands::Outcome ProfileCommands::read(const std::string& program,
                                                   const std::string& path,
                                                   std::chrono::steady_clock::time_point deadline)
    {
      Outcome outcome;
      if (stopped())
        {
          outcome.result = Result::Stopped;
          return outcome;
        }
      Pipe output;
      // O_CLOEXEC keeps these descriptors out of children that other threads start meanwhile. The
      // copy that dup2 places on standard output does not inherit the flag, so this child can
      // still write.
      if (program.empty() || ::pipe2(output.fd, O_CLOEXEC) != 0)
        return outcome;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, output.fd[1], STDOUT_FILENO);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                 const_cast<char*>(path.c_str()), nullptr};
      pid_t pid = -1;
      const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      // While this process held the write end, the pipe would never report end of file and each
      // read would run into the deadline.
      output.closeEnd(1);
      if (spawned != 0)
        return outcome;
      // stopAll() may have run since the check at the top; the child is then not tracked, and the
      // code below kills it without reading.
      const bool tracked = track(pid);

      std::string text;
      const bool finished =
        tracked && readUntilClosed(output.fd[0], deadline, text) && exitsBy(pid, deadline);
      if (!finished)
        ::kill(pid, SIGKILL);
      // Has to precede waitpid(): once the child is reaped, its pid may be given to another
      // process, which stopAll() would then kill.
      untrack(pid);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
      if (!finished)
        {
          outcome.result = stopped() ? Result::Stopped : Result::TimedOut;
          return outcome;
        }
      // When stopAll() kills the child during reading, the pipe closes and the child has ended in
      // time, so it looks finished. The signal together with the stop flag identifies this case.
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && stopped())
        {
          outcome.result = Result::Stopped;
          return outcome;
        }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return outcome;
      outcome.profile = parseProfileText(text);
      // A clean exit is not enough: output without an implementation_id does not count as a
      // profile.
      if (!outcome.profile.getProperty("implementation_id").empty())
        outcome.result = Result::Profile;
      return outcome;
    }

    // Only sends the signal; each read() reaps its own child. Holding the mutex while killing
    // keeps read() from untracking and reaping a child in between. The flag stays set, so later
    // reads return Stopped at once.
    void ProfileCommands::stopAll()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_stopped = true;
      for (pid_t pid : m_running)
        ::kill(pid, SIGKILL);
    }

    // False when stopAll() came first: the child is then killed at once.
    bool ProfileCommands::track(pid_t pid)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // The flag and the set change under one lock, so either stopAll() finds this pid in the set
      // or this check sees the flag. No child slips between them.
      if (m_stopped)
        return false;
      m_running.insert(pid);
      return true;
    }

    void ProfileCommands::untrack(pid_t pid)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_running.erase(pid);
    }

    bool ProfileCommands::stopped()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_stopped;
    }
  } // namespace detail
} // namespace RTC
