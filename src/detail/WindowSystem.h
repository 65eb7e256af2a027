// What the display thread needs of the window system beside HighGUI: a
// runtime folder of the process's own, Qt's caches emptied on the thread
// that filled them, and a display that can be opened before HighGUI tries.
#ifndef FRAMEVIEW_DETAIL_WINDOWSYSTEM_H
#define FRAMEVIEW_DETAIL_WINDOWSYSTEM_H

#include <string>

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

    // Throws std::runtime_error naming the display when the X server that
    // DISPLAY names (for Qt's X platform, the default) does not answer a
    // connection; nothing without DISPLAY. HighGUI would end the whole
    // process instead.
    void requireAnsweringXServer();

    // The same, and throws too when there is no display to open a window
    // on at all (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM not set).
    void requireDisplay();
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_WINDOWSYSTEM_H
