// The shared modules a manager has opened: opening one and calling its init
// function, finding the module a function belongs to, and closing it.
#ifndef RTM_DETAIL_LOADEDMODULES_H
#define RTM_DETAIL_LOADEDMODULES_H

#include <rtm/RTC.h>

#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class Manager;

  namespace detail
  {
    class LoadedModules
    {
    public:
      struct Outcome
      {
        ReturnCode_t code = RTC_OK;
        std::string reason;         // why it failed, when code is not RTC_OK
        bool alreadyLoaded = false; // the file was open already: nothing done
      };

      LoadedModules() = default;
      LoadedModules(const LoadedModules&) = delete;
      LoadedModules& operator=(const LoadedModules&) = delete;
      // Modules still open stay mapped: code of theirs may still run
      // (static destructors at exit, say).
      ~LoadedModules() = default;

      // Opens `path` (every symbol resolved now, so a missing one is an
      // error here and not a crash later), looks up `initFunction` and calls
      // it with `manager`. A file already open (by any path naming it) is
      // left as it is. Refused with BAD_PARAMETER: a path that is no
      // regular file (a FIFO or a device is never handed to the dynamic
      // loader), and an init function the module does not define itself
      // (found in one of its dependencies). Without the init function the
      // file is closed again (RTC_ERROR); an init function that throws
      // leaves it open (what it registered points into it) and gives
      // RTC_ERROR.
      Outcome open(const std::string& path, const std::string& initFunction, Manager* manager);
      // Whether a module is open under exactly this path.
      bool isOpen(const std::string& path);
      // Whether `code` (a function's address) lies in the module opened as
      // `path`.
      bool owns(const std::string& path, const void* code);
      // Forgets the module and closes it. False when none is open as `path`.
      bool close(const std::string& path);
      // The paths of the open modules, in load order.
      std::vector<std::string> paths();

    private:
      struct Module
      {
        std::string path;
        void* handle;
      };
      // Guards m_modules; a leaf lock (init functions run without it).
      std::mutex m_mutex;
      std::vector<Module> m_modules;
    };
  } // namespace detail
} // namespace RTC

#endif
