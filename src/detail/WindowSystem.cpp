/*
 * Readies the process for opening windows and tidies up afterwards. The pieces meet in
 * process-wide state: RuntimeFolder sets and unsets an environment variable, and the display
 * checks read others. requireDisplay first rejects an environment that names no display at all,
 * then has the held connection try the X server, so that a failure surfaces as an exception.
 */
#include "detail/WindowSystem.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace frameview
{
  namespace detail
  {
    namespace
    {
      // Called by nftw for each entry. FTW_DEPTH hands over a folder after its contents, so
      // std::remove can find it empty; FTW_PHYS makes it remove a link itself, not its target. A
      // non-zero result stops the walk.
      int removeEntry(const char* path, const struct stat*, int, struct FTW*)
      {
        return std::remove(path);
      }

      // The platform Qt will use when it is named; empty otherwise.
      std::string namedPlatform()
      {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        return platform == nullptr ? std::string() : std::string(platform);
      }
    } // namespace

    RuntimeFolder::RuntimeFolder()
    {
      if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
        return;
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                            "/frame_view-runtime-XXXXXX";
      // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated
      // buffer.
      std::vector<char> path(pattern.begin(), pattern.end());
      path.push_back('\0');
      // mkdtemp makes the folder readable by its owner only, as Qt wants.
      if (::mkdtemp(path.data()) == nullptr)
        return; // Qt then falls back on a folder of its own
      m_path = path.data();
      ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
    }

    RuntimeFolder::~RuntimeFolder()
    {
      if (m_path.empty())
        return;
      ::unsetenv("XDG_RUNTIME_DIR");
      ::nftw(m_path.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    }

    void emptyWindowSystemCaches()
    {
      // RTLD_NOLOAD yields a handle only when the library is already in the process, so Qt is
      // never loaded just to empty its cache.
      void* gui = ::dlopen("libQt5Gui.so.5", RTLD_LAZY | RTLD_NOLOAD);
      if (gui == nullptr)
        return;
      // QPixmapCache::clear(), a static function without arguments.
      using Clear = void (*)();
      if (void* clear = ::dlsym(gui, "_ZN12QPixmapCache5clearEv"))
        reinterpret_cast<Clear>(clear)();
      ::dlclose(gui);
    }

    XServerConnection::XServerConnection() : m_display(nullptr) {}

    XServerConnection::~XServerConnection()
    {
      close();
    }

    void XServerConnection::requireAnsweringServer()
    {
      const char* name = std::getenv("DISPLAY");
      const std::string platform = namedPlatform();
      // An unnamed platform is treated as xcb. Returning here leaves a connection already held as
      // it is.
      if (name == nullptr || (!platform.empty() && platform != "xcb"))
        return;
      Display* connection = ::XOpenDisplay(name);
      if (connection == nullptr)
        throw std::runtime_error(std::string("cannot open display '") + name +
                                 "' (its X server does not answer)");
      // A server gone later only makes this connection useless.
      ::XSetIOErrorExitHandler(
        connection, [](Display*, void*) {}, nullptr);
      // Closed only once the new connection is open: a server that both connections share keeps a
      // client throughout, and a failed attempt above leaves the old one held.
      close();
      m_display = connection;
    }

    void XServerConnection::close()
    {
      if (m_display == nullptr)
        return;
      ::XCloseDisplay(m_display);
      m_display = nullptr;
    }

    void requireDisplay(XServerConnection& held)
    {
      if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
          namedPlatform().empty())
        throw std::runtime_error("no display to open a window on (DISPLAY is not set)");
      held.requireAnsweringServer();
    }
  } // namespace detail
} // namespace frameview
