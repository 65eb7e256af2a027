/*
 * Opens shared libraries, runs their init functions and keeps the handles by path. open() loads a
 * module, records it and then calls its init function; close() removes the record and unloads it.
 * owns() tells whether an address lies in a recorded module. m_mutex guards the list only and is
 * never held while an init function runs, so that function may call back into this object.
 */
#include "detail/LoadedModules.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <exception>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      typedef void (*ModuleInitFunction)(Manager* manager);

      std::string lastDlError()
      {
        // dlerror() clears the message it returns, so it is called once and the text is kept.
        const char* text = dlerror();
        return text ? text : "unknown error";
      }

      // The dynamic object `code` lies in; null when none.
      const void* objectOf(const void* code)
      {
        Dl_info info;
        void* object = nullptr;
        // Zero means that the address lies in no loaded object. Otherwise the link map identifies
        // the object.
        if (dladdr1(code, &info, &object, RTLD_DL_LINKMAP) == 0)
          return nullptr;
        return object;
      }

      // Yields the same kind of link map pointer as objectOf(), which lets owns() compare the two.
      const void* objectOfHandle(void* handle)
      {
        struct link_map* map = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0)
          return nullptr;
        return map;
      }
    } // namespace

    LoadedModules::Outcome LoadedModules::open(const std::string& path,
                                               const std::string& initFunction, Manager* manager)
    {
      Outcome outcome;
      // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
      // module's symbols from serving libraries loaded later.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "dlopen failed: " + lastDlError();
          return outcome;
        }
      {
        // The comparison is by handle because dlopen returns the same handle for a library that is
        // already open, even if another path, such as a symbolic link, led to it.
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Module& module : m_modules)
          if (module.handle == handle)
            {
              // dlopen counted one more use of the open module: give it back.
              dlclose(handle);
              outcome.alreadyLoaded = true;
              return outcome;
            }
      }
      // Clears any earlier error message before the lookup.
      dlerror();
      auto init = reinterpret_cast<ModuleInitFunction>(dlsym(handle, initFunction.c_str()));
      if (init == nullptr)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "no init function \"" + initFunction + "\"";
          // Nothing of the module has been recorded or run by init yet, so it can be unloaded
          // again.
          dlclose(handle);
          return outcome;
        }
      {
        // Recorded before init runs, so isOpen() and owns() already know the module if init leads
        // to them.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_modules.push_back(Module{path, handle});
      }
      // Whatever the init function registered before failing points into
      // the module, so the module stays open.
      try
        {
          init(manager);
        }
      catch (const std::exception& e)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "init function \"" + initFunction + "\" failed: " + e.what();
        }
      catch (...)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "init function \"" + initFunction + "\" failed";
        }
      return outcome;
    }

    // Compares the path text given to open(); another spelling of the same file is not found.
    bool LoadedModules::isOpen(const std::string& path)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return std::any_of(m_modules.begin(), m_modules.end(),
                         [&](const Module& module) { return module.path == path; });
    }

    bool LoadedModules::owns(const std::string& path, const void* code)
    {
      void* handle = nullptr;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Module& module : m_modules)
          if (module.path == path)
            handle = module.handle;
      }
      // The null tests come first: an unknown path gives no handle, and two failed lookups would
      // otherwise compare as equal.
      return handle != nullptr && code != nullptr && objectOf(code) == objectOfHandle(handle);
    }

    // After this, functions and objects from the module must no longer be used, since its code may
    // be unmapped.
    bool LoadedModules::close(const std::string& path)
    {
      void* handle = nullptr;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = std::find_if(m_modules.begin(), m_modules.end(),
                               [&](const Module& module) { return module.path == path; });
        if (it == m_modules.end())
          return false;
        handle = it->handle;
        m_modules.erase(it);
      }
      // Called without the lock, because unloading can run the module's own destructors.
      dlclose(handle);
      return true;
    }

    // Returns a copy in the order of loading, so the caller can close modules while going through
    // it.
    std::vector<std::string> LoadedModules::paths()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::vector<std::string> result;
      for (const Module& module : m_modules)
        result.push_back(module.path);
      return result;
    }
  } // namespace detail
} // namespace RTC
