// What the display thread needs of the window system beside HighGUI: a
// runtime folder of the process's own, Qt's caches emptied on the thread
// that filled them, and a display that can be opened before HighGUI tries.
#ifndef FRAMEVIEW_DETAIL_WINDOWSYSTEM_H
#define FRAMEVIEW_DETAIL_WINDOWSYSTEM_H

#include <string>

// Xlib's display connection (Display), kept out of this header.
struct _XDisplay;

namespace frameview
{
  namespace detail
  {
    // Qt, behind HighGUI, keeps per-user files in XDG_RUNTIME_DIR and,
    // without one, creates a folder in the temporary folder that it never
    // removes. While XDG_RUNTIME_DIR is not set this makes a private
    // folder for the process, sets XDG_RUNTIME_DIR to it and removes both
    // (with the folder's contents) when destroyed; otherwise it does
    // nothing.
    class RuntimeFolder
    {
    public:
      RuntimeFolder();
      ~RuntimeFolder();
      RuntimeFolder(const RuntimeFolder&) = delete;
      RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    private:
      std::string m_path; // empty when XDG_RUNTIME_DIR was set already
    };

    // Empties Qt's pixmap cache when HighGUI runs on Qt. The cache's timer
    // belongs to the thread that drew the windows; left running, the end
    // of the process destroys it from the main thread, which Qt reports
    // ("Timers cannot be stopped from another thread"). Looked up at run
    // time, as HighGUI need not be built on Qt.
    void emptyWindowSystemCaches();

    // A connection of the process's own to the X server of DISPLAY. An X
    // server whose last client leaves resets itself and refuses
    // connections meanwhile: the connection that found the server
    // answering is held until HighGUI has one of its own, or HighGUI's
    // would fail (and end the process). A fault on it never ends the
    // process, as Xlib's would by default.
    class XServerConnection
    {
    public:
      XServerConnection();
      ~XServerConnection();
      XServerConnection(const XServerConnection&) = delete;
      XServerConnection& operator=(const XServerConnection&) = delete;

      // Connects anew, then lets the connection held before go. Throws
      // std::runtime_error naming the display when the X server that
      // DISPLAY names (for Qt's X platform, the default) does not answer;
      // nothing without DISPLAY.
      void requireAnsweringServer();
      void close();

    private:
      ::_XDisplay* m_display;
    };

    // Throws std::runtime_error when there is no display to open a window
    // on at all (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM not set), or
    // as requireAnsweringServer of held.
    void requireDisplay(XServerConnection& held);
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_WINDOWSYSTEM_H
