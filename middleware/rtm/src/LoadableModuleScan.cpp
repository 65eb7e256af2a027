/*
 * Lists the profiles of loadable modules by running a helper program on each module file. Results
 * are remembered by path and file identity, so list() runs the program only for new or changed
 * files. readAll() spreads that work over several threads under one deadline, and readProfile()
 * decides which outcomes are worth remembering. Files that were cut off are tried again at the
 * next listing.
 */
#include "detail/LoadableModuleScan.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace RTC
{
  namespace detail
  {
    LoadableModuleScan::LoadableModuleScan(std::string profileProgram, ModuleScanBounds bounds)
      : m_program(std::move(profileProgram)), m_bounds(bounds)
    {
    }

    std::vector<coil::Properties> LoadableModuleScan::list(const ModuleScanSettings& settings)
    {
      const std::vector<ModuleFile> files = findModuleFiles(settings);
      // Held while the programs run too, so a second listing waits and can then use what the first
      // one learned.
      std::lock_guard<std::mutex> guard(m_listingMutex);
      std::vector<ModuleFile> unknown;
      for (const ModuleFile& file : files)
        {
          auto known = m_known.find(file.path);
          if (known == m_known.end() || !(known->second.identity == file.identity))
            unknown.push_back(file);
        }
      std::map<std::string, Known> read;
      readAll(unknown, read);

      std::map<std::string, Known> kept;
      std::vector<coil::Properties> result;
      for (const ModuleFile& file : files)
        {
          // A file with neither a fresh nor a valid older result is left out of kept, which makes
          // it unknown again next time.
          auto fresh = read.find(file.path);
          auto known = m_known.find(file.path);
          if (fresh != read.end())
            kept[file.path] = fresh->second;
          else if (known != m_known.end() && known->second.identity == file.identity)
            kept[file.path] = known->second;
          else
            continue;
          // A file without a profile stays remembered, so it is not run again until its identity
          // changes.
          if (kept[file.path].profile)
            result.push_back(*kept[file.path].profile);
        }
      // Files that have gone are forgotten.
      m_known.swap(kept);
      return result;
    }

    void LoadableModuleScan::stop()
    {
      // Does not take m_listingMutex, which a running listing holds, so it can interrupt that
      // listing.
      m_commands.stopAll();
    }

    // Up to m_bounds.parallel programs at once, each file taken by the next
    // free worker.
    void LoadableModuleScan::readAll(const std::vector<ModuleFile>& files,
                                     std::map<std::string, Known>& read)
    {
      if (files.empty())
        return;
      const auto deadline = std::chrono::steady_clock::now() + m_bounds.whole;
      std::vector<std::optional<Known>> outcomes(files.size());
      std::atomic<std::size_t> next{0};
      const auto work = [&] {
        // The atomic counter gives each index to one worker, so each writes to its own slot and
        // needs no lock.
        for (std::size_t i = next++; i < files.size(); i = next++)
          outcomes[i] = readProfile(files[i], deadline);
      };
      // The calling thread is one of the workers: 10 files with parallel at 4 start 3 threads. A
      // parallel of 0 still gives one worker.
      const std::size_t workers =
        std::min<std::size_t>(files.size(), std::max(1u, m_bounds.parallel));
      std::vector<std::thread> threads;
      for (std::size_t i = 1; i < workers; ++i)
        threads.emplace_back(work);
      work();
      for (std::thread& thread : threads)
        thread.join();
      for (std::size_t i = 0; i < files.size(); ++i)
        if (outcomes[i])
          read[files[i].path] = *outcomes[i];
    }

    // Empty when the file could not be read to the end (its time was cut
    // short by the listing's bound, or the manager is stopping).
    std::optional<LoadableModuleScan::Known>
    LoadableModuleScan::readProfile(const ModuleFile& file,
                                    std::chrono::steady_clock::time_point listingDeadline)
    {
      const auto ownDeadline = std::chrono::steady_clock::now() + m_bounds.perFile;
      // Tells whose time ran out. With 5 s per file but 2 s left for the listing, a timeout says
      // nothing about the file and it is retried; otherwise the file is remembered as having no
      // profile.
      const bool cutShort = listingDeadline < ownDeadline;
      ProfileCommands::Outcome outcome =
        m_commands.read(m_program, file.path, std::min(ownDeadline, listingDeadline));
      Known known{file.identity, std::nullopt};
      switch (outcome.result)
        {
        case ProfileCommands::Result::Profile:
          // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path becomes
          // the name.
          outcome.profile.setProperty("module_file_name",
                                      file.path.substr(file.path.rfind('/') + 1));
          outcome.profile.setProperty("module_file_path", file.path);
          known.profile = outcome.profile;
          return known;
        case ProfileCommands::Result::TimedOut:
          if (cutShort)
            return std::nullopt;
          return known;
        case ProfileCommands::Result::Stopped:
          return std::nullopt;
        case ProfileCommands::Result::Failed:
          break;
        }
      return known;
    }
  } // namespace detail
} // namespace RTC
