// The one thread of the process that calls HighGUI.
//
// HighGUI's window system binds itself to the first thread that uses it:
// windows must be created, served and destroyed on that thread, and once
// that thread has ended no other thread can use HighGUI any more (a call
// then blocks for ever). So the process keeps one display thread for its
// whole life, whichever components come and go, and every component hands
// its HighGUI work to it.
#ifndef FRAMEVIEW_DETAIL_HIGHGUITHREAD_H
#define FRAMEVIEW_DETAIL_HIGHGUITHREAD_H

#include "detail/WindowSystem.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>

namespace frameview
{
  namespace detail
  {
    class HighGuiThread
    {
    public:
      // Started on first use; stopped and joined when the process exits
      // (unless stop() has given it up).
      static HighGuiThread& instance();

      // Asks the thread, if it was ever started, to close its windows and
      // end, and joins it when it does so within `bound`. False when it
      // does not (it is blocked inside a display that does not answer): the
      // thread is then left as it is, and the process must end without
      // static destructors (std::quick_exit), which would wait for it.
      static bool stop(std::chrono::milliseconds bound);
      // False while the display does not answer: a call waited for it in
      // vain and it has not finished a command since.
      static bool displayAnswers();
      // Closes every window the thread opened, if it was ever started, and
      // lets go of what the window system keeps for them; waits up to
      // `bound` for that (false when it is not done by then).
      // The thread itself goes on: HighGUI cannot be used from any other
      // thread once it has ended, and a viewer created later must still
      // show. With no window left the thread has nothing of the window
      // system's to tear down when it is joined at the end of the process,
      // after the window system's own statics are gone.
      static bool closeAllWindows(std::chrono::milliseconds bound);

      // Hands image to the thread for the window `name` (HighGUI opens it
      // on first use); the thread shows the newest image handed over for a
      // window when it gets to it, lets the window process its events for
      // up to 1 ms, and drops the older ones it has not shown. An image of
      // the size, type and fitting last shown in that window returns at
      // once; any other (the first of a window, say), whose showing is
      // where HighGUI finds fault, is waited for up to `bound` and its
      // HighGUI error rethrown here. False when the display does not
      // answer: such a wait ran out, or the thread has been behind for
      // longer than `bound` (the image is kept all the same and shown once
      // the display answers again; while the display does not answer
      // nothing is waited for). The image's pixels must stay untouched
      // while the thread holds them (holds). Throws std::runtime_error
      // when there is no display to open a window on. After a HighGUI
      // error of an image not waited for, the next image is waited for.
      // With a fitBound the window scales the image (keeping its aspect
      // ratio, resizable by the user) and is sized to fit within fitBound
      // whenever the image size changes; an empty one leaves the window at
      // each image's own size. A window opened the other way is opened
      // again.
      bool show(const std::string& name, const cv::Mat& image, std::chrono::milliseconds bound,
                const cv::Size& fitBound = cv::Size());

      // True while an image handed over and not yet shown or dropped
      // shares the pixel buffer of image.
      bool holds(const cv::Mat& image);

      // Throws std::runtime_error naming the display when the X server of
      // DISPLAY does not answer a connection (XServerConnection), checked
      // on this thread, which may block in a display that has
      // stopped; false when that is not done within `bound`, with the same
      // waiting as destroy.
      bool requireAnsweringDisplay(std::chrono::milliseconds bound);

      // Closes the window `name` if this thread opened it; nothing for
      // another name. Waits up to `bound` for that, false when it is not
      // done by then or while the display does not answer (the command is
      // then queued and false returned at once). A HighGUI error is
      // rethrown here.
      bool destroy(const std::string& name, std::chrono::milliseconds bound);

      ~HighGuiThread();
      HighGuiThread(const HighGuiThread&) = delete;
      HighGuiThread& operator=(const HighGuiThread&) = delete;

    private:
      struct Command
      {
        enum class Kind
        {
          Show,
          Destroy,
          DestroyAll,
          CheckDisplay
        };
        Kind kind;
        std::string name;
        cv::Mat image;
        cv::Size fitBound;
        // When the oldest image this command carries was handed over.
        std::chrono::steady_clock::time_point queued;
        std::promise<void> done;
        // Shared by every caller whose image this command carries.
        std::shared_future<void> result;
      };

      HighGuiThread();
      // Queues the command, or for a show lets a show of the same window
      // still waiting in the queue (after the window's last destroy) carry
      // this image instead of its own, so the queue holds at most one
      // image per window. Returns the command's result.
      std::shared_future<void> enqueue(Command::Kind kind, const std::string& name,
                                       const cv::Mat& image, const cv::Size& fitBound);
      // Waits up to `bound` for a result (not at all while the display
      // does not answer); false when it is not ready by then.
      bool await(const std::shared_future<void>& result, std::chrono::milliseconds bound);
      // Whether the oldest command not finished has waited longer than
      // bound; called with m_mutex held.
      bool behindLongerThan(std::chrono::milliseconds bound) const;
      void requestStop();
      void run();
      void execute(Command& command);
      void showInWindow(const Command& command);
      void destroyAllWindows();
      void checkDisplay();
      std::shared_ptr<Command> nextCommand();

      // Guards m_commands, m_executing, m_shownFormats and m_stopping;
      // never held while HighGUI is called.
      std::mutex m_mutex;
      std::condition_variable m_wake;
      std::deque<std::shared_ptr<Command>> m_commands;
      // The command the thread is carrying out, null between commands.
      std::shared_ptr<Command> m_executing;
      struct ShownFormat
      {
        cv::Size size;
        int type;
        cv::Size fitBound;
        bool operator==(const ShownFormat& other) const;
      };
      // What the last image shown in each open window was like.
      std::map<std::string, ShownFormat> m_shownFormats;
      bool m_stopping;
      struct OpenWindow
      {
        cv::Size fitBound;
        // The image size the window was last sized for (fitted only).
        cv::Size imageSize;
      };
      // Windows opened and not yet closed; used on the display thread only.
      std::map<std::string, OpenWindow> m_openWindows;
      // Whether HighGUI has been called; used on the display thread only.
      bool m_windowSystemUsed;
      // Held from a display check until HighGUI has a connection of its
      // own; used on the display thread only.
      XServerConnection m_xServer;
      // Set when a caller found the thread behind for longer than its
      // bound, cleared when a command finishes.
      std::atomic<bool> m_unresponsive;
      // Kept by run() and broken (its future then ready) when run() returns.
      std::promise<void> m_running;
      std::future<void> m_ended;
      std::thread m_thread;
      static std::atomic<HighGuiThread*> s_started;
    };
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_HIGHGUITHREAD_H
