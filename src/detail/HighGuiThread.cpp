/*
 * Carries out HighGUI calls on one thread that callers feed through a queue. A caller's enqueue
 * adds a Command under m_mutex and wakes the thread; run() takes commands from the front, executes
 * them without the mutex, records the outcome under it and then settles the command's promise.
 * Callers wait on the shared future for a limited time, and a wait that runs out sets
 * m_unresponsive, which makes later waits return at once until a command finishes. m_shownFormats
 * lets show() skip the wait for an image like the last one, while m_openWindows belongs to the
 * thread and needs no lock.
 */
#include "detail/HighGuiThread.h"

#include "detail/ViewOptions.h"
#include "detail/WindowSystem.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/highgui.hpp>

#include <cstdlib>
#include <stdexcept>

namespace frameview
{
  namespace detail
  {
    namespace
    {
      // While windows are open and nothing is to be shown, the thread still
      // lets them process their events (repaint, resize) this often.
      const std::chrono::milliseconds idleServingPeriod(20);

    } // namespace

    // Null until the constructor has run, so the static functions can tell that there is no thread
    // without starting one through instance().
    std::atomic<HighGuiThread*> HighGuiThread::s_started(nullptr);

    HighGuiThread& HighGuiThread::instance()
    {
      static HighGuiThread thread;
      return thread;
    }

    // m_thread is the last member declared, so the queue, the mutex and the flags exist before
    // run() can touch them. m_ended is taken here because run() moves the promise out of
    // m_running.
    HighGuiThread::HighGuiThread()
      : m_stopping(false), m_windowSystemUsed(false), m_unresponsive(false),
        m_ended(m_running.get_future()), m_thread([this] { run(); })
    {
      s_started = this;
    }

    HighGuiThread::~HighGuiThread()
    {
      requestStop();
      // Not joinable once stop() has joined the thread; joining a second time would throw.
      if (m_thread.joinable())
        m_thread.join();
    }

    bool HighGuiThread::stop(std::chrono::milliseconds bound)
    {
      HighGuiThread* thread = s_started;
      if (thread == nullptr || !thread->m_thread.joinable())
        return true;
      thread->requestStop();
      // std::thread has no join with a time limit, so the wait is on the future that run() makes
      // ready as it returns. It is only waited for: get() would throw, as the promise is broken
      // and never given a value.
      if (thread->m_ended.wait_for(bound) != std::future_status::ready)
        return false;
      thread->m_thread.join();
      return true;
    }

    bool HighGuiThread::displayAnswers()
    {
      HighGuiThread* thread = s_started;
      return thread == nullptr || !thread->m_unresponsive;
    }

    bool HighGuiThread::closeAllWindows(std::chrono::milliseconds bound)
    {
      HighGuiThread* thread = s_started;
      // A thread that has been stopped closed its windows as it ended.
      if (thread == nullptr || !thread->m_thread.joinable())
        return true;
      return thread->await(
        thread->enqueue(Command::Kind::DestroyAll, std::string(), cv::Mat(), cv::Size()), bound);
    }

    void HighGuiThread::requestStop()
    {
      {
        // Set under the mutex so the change cannot fall between the thread's test of hasWork and
        // its going to sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
      }
      m_wake.notify_all();
    }

    // Whether to wait is decided before the image is queued, since afterwards the thread may
    // already have recorded this very format. After a 640x480 image was shown, another of that
    // type and fitBound returns without waiting, while an 800x600 one waits for its result.
    bool HighGuiThread::show(const std::string& name, const cv::Mat& image,
                             std::chrono::milliseconds bound, const cv::Size& fitBound)
    {
      const ShownFormat format{image.size(), image.type(), fitBound};
      bool settled;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto shown = m_shownFormats.find(name);
        settled = shown != m_shownFormats.end() && shown->second == format;
      }
      const std::shared_future<void> result = enqueue(Command::Kind::Show, name, image, fitBound);
      if (!settled)
        return await(result, bound);
      std::lock_guard<std::mutex> lock(m_mutex);
      // Only sets the flag, never clears it: execute() does that when a command finishes. Until
      // then show() goes on returning false.
      if (behindLongerThan(bound))
        m_unresponsive = true;
      return !m_unresponsive;
    }

    bool HighGuiThread::holds(const cv::Mat& image)
    {
      // Commands without an image have a null u too, so an empty matrix would otherwise match
      // them. Comparing u, not the data pointer, also finds a submatrix that shares the buffer.
      if (image.u == nullptr)
        return false;
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_executing && m_executing->image.u == image.u)
        return true;
      for (const std::shared_ptr<Command>& command : m_commands)
        if (command->image.u == image.u)
          return true;
      return false;
    }

    bool HighGuiThread::requireAnsweringDisplay(std::chrono::milliseconds bound)
    {
      return await(enqueue(Command::Kind::CheckDisplay, std::string(), cv::Mat(), cv::Size()),
                   bound);
    }

    bool HighGuiThread::destroy(const std::string& name, std::chrono::milliseconds bound)
    {
      return await(enqueue(Command::Kind::Destroy, name, cv::Mat(), cv::Size()), bound);
    }

    std::shared_future<void> HighGuiThread::enqueue(Command::Kind kind, const std::string& name,
                                                    const cv::Mat& image, const cv::Size& fitBound)
    {
      std::shared_future<void> result;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<Command> waiting;
        // Searches from the newest command back and stops at the first that concerns this window.
        // With Show A, Show B queued, a new image for A replaces the first one's; with Show A,
        // Destroy A queued it gets a command of its own, or the destroy would close the window
        // after it.
        if (kind == Command::Kind::Show)
          for (auto queued = m_commands.rbegin(); queued != m_commands.rend(); ++queued)
            if ((*queued)->kind == Command::Kind::DestroyAll || (*queued)->name == name)
              {
                if ((*queued)->kind == Command::Kind::Show)
                  waiting = *queued;
                break;
              }
        if (waiting)
          {
            // The command keeps its place and its queued time, so steady replacement by new images
            // cannot hide how long the thread has been behind.
            waiting->image = image;
            waiting->fitBound = fitBound;
            result = waiting->result;
          }
        else
          {
            auto command = std::make_shared<Command>();
            command->kind = kind;
            command->name = name;
            command->image = image;
            command->fitBound = fitBound;
            command->queued = std::chrono::steady_clock::now();
            command->result = command->done.get_future().share();
            result = command->result;
            m_commands.push_back(std::move(command));
          }
      }
      m_wake.notify_all();
      return result;
    }

    bool HighGuiThread::await(const std::shared_future<void>& result,
                              std::chrono::milliseconds bound)
    {
      const std::chrono::milliseconds wait = m_unresponsive ? std::chrono::milliseconds(0) : bound;
      // Running out of time does not withdraw the command: it stays queued or executing and may
      // still complete later.
      if (result.wait_for(wait) != std::future_status::ready)
        {
          m_unresponsive = true;
          return false;
        }
      // Returns nothing, but rethrows an exception that execute() stored.
      result.get();
      return true;
    }

    bool HighGuiThread::ShownFormat::operator==(const ShownFormat& other) const
    {
      return size == other.size && type == other.type && fitBound == other.fitBound;
    }

    // The executing command was taken from the front, so it is older than those still queued. With
    // a bound of 200 ms, a command queued 300 ms ago gives true; an idle thread gives false.
    bool HighGuiThread::behindLongerThan(std::chrono::milliseconds bound) const
    {
      const Command* oldest = m_executing          ? m_executing.get()
                              : m_commands.empty() ? nullptr
                                                   : m_commands.front().get();
      return oldest != nullptr && std::chrono::steady_clock::now() - oldest->queued > bound;
    }

    // Null means that the idle period passed or that a stop was requested with the queue empty.
    // While commands remain they are handed out even when stopping.
    std::shared_ptr<HighGuiThread::Command> HighGuiThread::nextCommand()
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      auto hasWork = [this] { return m_stopping || !m_commands.empty(); };
      if (m_openWindows.empty())
        m_wake.wait(lock, hasWork);
      else
        m_wake.wait_for(lock, idleServingPeriod, hasWork);
      if (m_commands.empty())
        return nullptr;
      // Taken over under the same lock as the pop, so holds() and behindLongerThan() find the
      // command in one place or the other.
      m_executing = m_commands.front();
      m_commands.pop_front();
      return m_executing;
    }

    void HighGuiThread::run()
    {
      // Broken on every way out, so stop() sees the end.
      std::promise<void> running(std::move(m_running));
      // Made before HighGUI first runs, removed once it is done with.
      const RuntimeFolder runtimeFolder;
      // The conversions HighGUI makes for a window are small and few per
      // second; OpenCV's worker pool would spend more processor time
      // spinning between them than it saves, so they run on this thread.
      cv::setNumThreads(0);
      for (;;)
        {
          std::shared_ptr<Command> command = nextCommand();
          if (command)
            {
              execute(*command);
              continue;
            }
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
              break;
          }
          // Reached when the wait ended without a command; this is what keeps open windows
          // repainting between images.
          if (!m_openWindows.empty())
            cv::waitKey(1);
        }
      // The windows belong to this thread: close them before it ends.
      destroyAllWindows();
    }

    void HighGuiThread::checkDisplay()
    {
      m_xServer.requireAnsweringServer();
      // Once HighGUI is connected, its connection keeps the server from
      // resetting.
      if (m_windowSystemUsed)
        m_xServer.close();
    }

    void HighGuiThread::destroyAllWindows()
    {
      if (!m_openWindows.empty())
        {
          cv::destroyAllWindows();
          cv::waitKey(1);
          m_openWindows.clear();
        }
      // Not tied to the windows closed above: the last one may have gone earlier through a Destroy
      // command.
      if (m_windowSystemUsed)
        emptyWindowSystemCaches();
    }

    void HighGuiThread::showInWindow(const Command& command)
    {
      auto window = m_openWindows.find(command.name);
      if (window != m_openWindows.end() && window->second.fitBound != command.fitBound)
        {
          // A window's scaling mode is chosen when it is opened, so a new fitBound needs a new
          // window. Resetting the iterator sends the code below down the path for a first image.
          cv::destroyWindow(command.name);
          m_openWindows.erase(window);
          window = m_openWindows.end();
        }
      // HighGUI ends the process when the display cannot be opened: a new
      // window is refused first.
      if (window == m_openWindows.end())
        requireDisplay(m_xServer);
      m_windowSystemUsed = true;
      // The empty imageSize differs from that of a real image, so a fitted window is sized at its
      // first one.
      const OpenWindow opened{command.fitBound, cv::Size()};
      if (window == m_openWindows.end() && !command.fitBound.empty())
        {
          // Entered in m_openWindows before imshow, so the window is still closed later if imshow
          // throws.
          cv::namedWindow(command.name, cv::WINDOW_NORMAL | cv::WINDOW_KEEPRATIO);
          window = m_openWindows.emplace(command.name, opened).first;
        }
      // imshow opens a window of the image's own size itself; it counts as
      // open once that worked. HighGUI then holds a connection of its own.
      cv::imshow(command.name, command.image);
      m_xServer.close();
      if (window == m_openWindows.end())
        window = m_openWindows.emplace(command.name, opened).first;
      // Sized only when the image size changes, so a size the user gives
      // the window stays.
      if (!command.fitBound.empty() && window->second.imageSize != command.image.size())
        {
          const cv::Size fitted = fittedSize(command.image.size(), command.fitBound);
          cv::resizeWindow(command.name, fitted.width, fitted.height);
          window->second.imageSize = command.image.size();
        }
    }

    void HighGuiThread::execute(Command& command)
    {
      // An exception leaving the thread's function would end the process, so it is kept and handed
      // to the waiting callers through the promise.
      std::exception_ptr failure;
      try
        {
          if (command.kind == Command::Kind::Show)
            {
              showInWindow(command);
              cv::waitKey(1);
            }
          else if (command.kind == Command::Kind::DestroyAll)
            destroyAllWindows();
          else if (command.kind == Command::Kind::CheckDisplay)
            checkDisplay();
          else if (m_openWindows.erase(command.name) != 0)
            {
              cv::destroyWindow(command.name);
              cv::waitKey(1);
            }
        }
      catch (...)
        {
          failure = std::current_exception();
        }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failed show forgets the window's format, which makes the next image for it wait and
        // report its error. A display check leaves the formats alone.
        if (command.kind == Command::Kind::DestroyAll)
          m_shownFormats.clear();
        else if (command.kind == Command::Kind::Show && !failure)
          m_shownFormats[command.name] =
            ShownFormat{command.image.size(), command.image.type(), command.fitBound};
        else if (command.kind == Command::Kind::Show || command.kind == Command::Kind::Destroy)
          m_shownFormats.erase(command.name);
        // The pixels are let go of before anyone can see the command done.
        command.image.release();
        m_executing.reset();
      }
      if (failure)
        command.done.set_exception(failure);
      else
        command.done.set_value();
      // A command that failed counts as well: the thread came back from it, so the display is
      // answering.
      m_unresponsive = false;
    }
  } // namespace detail
} // namespace frameview
