#include "detail/LoadedModules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

      // The file of the dynamic object `code` lies in; "?" when unknown.
      std::string fileOf(const void* code)
      {
        Dl_info info;
        if (dladdr(code, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
          return "?";
        return info.dli_fname;
      }

      bool isLoadedUnder(const std::string& name)
      {
        struct Search
        {
          const std::string* name;
          bool found;
        } search{&name, false};
        dl_iterate_phdr(
          [](struct dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            s->found = s->found || (info->dlpi_name != nullptr && *s->name == info->dlpi_name);
            return 0;
          },
          &search);
        return search.found;
      }

      // The loader's message names the descriptor; the reader wants the file.
      std::string withFileName(std::string text, const std::string& name, const std::string& path)
      {
        for (std::string::size_type at = text.find(name); at != std::string::npos;
             at = text.find(name, at + path.size()))
          text.replace(at, name.size(), path);
        return text;
      }

      std::string descriptorPath(int fd)
      {
        return "/proc/self/fd/" + std::to_string(fd);
      }

      // An open descriptor of a regular file, closed with the object.
      struct ModuleFile
      {
        int fd = -1;
        ~ModuleFile()
        {
          if (fd >= 0)
            ::close(fd);
        }
      };

      // Opens `path` without blocking (a FIFO or a device would stall
      // dlopen while it holds the dynamic loader's lock) and keeps it only
      // when it is a regular file; else `reason` says why.
      bool openRegularFile(const std::string& path, ModuleFile& file, std::string& reason)
      {
        file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (file.fd < 0)
          {
            reason = std::string("cannot open it: ") + std::strerror(errno);
            return false;
          }
        struct stat info
        {
        };
        if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
          {
            reason = "not a regular file";
            return false;
          }
        return true;
      }

      // The name dlopen is given for the open file. The dynamic loader
      // takes a name it has loaded before as that object, so a descriptor
      // number a module was once opened through (and which may still be
      // mapped) is never used again: the file is moved to a fresh number.
      std::string loaderName(ModuleFile& file)
      {
        std::vector<int> tried;
        while (isLoadedUnder(descriptorPath(file.fd)))
          {
            const int other = ::fcntl(file.fd, F_DUPFD_CLOEXEC, file.fd + 1);
            if (other < 0)
              break;
            tried.push_back(file.fd);
            file.fd = other;
          }
        for (int fd : tried)
          ::close(fd);
        return descriptorPath(file.fd);
      }
    } // namespace

    LoadedModules::Outcome LoadedModules::open(const std::string& path,
                                               const std::string& initFunction, Manager* manager)
    {
      Outcome outcome;
      ModuleFile file;
      if (!openRegularFile(path, file, outcome.reason))
        {
          outcome.code = BAD_PARAMETER;
          return outcome;
        }
      // Loaded through the descriptor, so what is mapped is the file just
      // checked.
      const std::string name = loaderName(file);
      void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "dlopen failed: " + withFileName(lastDlError(), name, path);
          return outcome;
        }
      {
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
      dlerror();
      auto init = reinterpret_cast<ModuleInitFunction>(dlsym(handle, initFunction.c_str()));
      if (init == nullptr)
        {
          outcome.code = RTC_ERROR;
          outcome.reason = "no init function \"" + initFunction + "\"";
          dlclose(handle);
          return outcome;
        }
      // dlsym also finds what the module's dependencies export (abort() of
      // the C library, say): only a function of the module itself is its
      // init function.
      if (objectOf(reinterpret_cast<const void*>(init)) != objectOfHandle(handle))
        {
          outcome.code = BAD_PARAMETER;
          outcome.reason = "\"" + initFunction + "\" is not a function of the module (it is in " +
                           fileOf(reinterpret_cast<const void*>(init)) + ")";
          dlclose(handle);
          return outcome;
        }
      {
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
