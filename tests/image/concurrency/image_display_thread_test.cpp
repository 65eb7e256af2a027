// The process's display thread: windows opened, renamed and closed on
// requests that arrive from different threads, on a display of the test's
// own.
#include "detail/HighGuiThread.h"

#include "image/support/VirtualDisplay.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using frameview::detail::HighGuiThread;

namespace
{
  // The limit given to each show and destroy request in these tests: 10 seconds.
  const std::chrono::milliseconds bound(10000);

  // HighGUI binds itself to the display it first connects to, so the whole
  // test process shares one.
  const image_test::VirtualDisplay& display()
  {
    // Function-local statics are initialised once, in this order, on the first call; the server
    // then lives until the process exits.
    static image_test::VirtualDisplay server;
    // This must follow the server, whose name it exports. It runs only once, so a later display()
    // call does not put DISPLAY back after a test has changed it.
    static bool exported = ::setenv("DISPLAY", server.name().c_str(), 1) == 0;
    (void)exported;
    return server;
  }

  bool viewable(const std::string& name)
  {
    return !display().viewableWindows(name).empty();
  }

  // A plain 80 x 60 picture, since cv::Mat takes rows before columns. Blue and green depend on
  // value, so different values give different pictures: 10 gives (10, 245, 128).
  cv::Mat picture(int value)
  {
    return cv::Mat(60, 80, CV_8UC3, cv::Scalar(value, 255 - value, 128));
  }

  // Runs f on a thread of its own and waits for it.
  template <class F>
  void onAnotherThread(F f)
  {
    std::thread thread(f);
    // Joining here lets callers pass lambdas that write to their own locals: the result is
    // visible, and the references are done with, when this returns.
    thread.join();
  }

  TEST(DisplayThread, WindowsFollowRequestsFromAnyThread)
  {
    // Called first so that DISPLAY is exported before the first request makes HighGUI connect.
    display();
    bool shown = false;
    // Each request comes from a new thread that has ended before the checks, so a window must
    // outlive the thread that asked for it.
    onAnotherThread([&] { shown = HighGuiThread::instance().show("first", picture(10), bound); });
    ASSERT_TRUE(shown);
    onAnotherThread([&] { shown = HighGuiThread::instance().show("second", picture(90), bound); });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(viewable("first")) << "a new name opens a new window; the old one stays";
    EXPECT_TRUE(viewable("second"));

    bool closed = false;
    onAnotherThread([&] { closed = HighGuiThread::instance().destroy("second", bound); });
    ASSERT_TRUE(closed);
    EXPECT_FALSE(viewable("second"));
    EXPECT_TRUE(viewable("first"));

    // This time the test's own thread asks, without a helper thread.
    ASSERT_TRUE(HighGuiThread::instance().show("second", picture(200), bound));
    EXPECT_TRUE(viewable("second")) << "a closed window opens again with the next image";
    ASSERT_TRUE(HighGuiThread::instance().destroy("second", bound));
    ASSERT_TRUE(HighGuiThread::instance().destroy("first", bound));
    EXPECT_FALSE(viewable("first"));
  }

  TEST(DisplayThread, ClosingAWindowNeverOpenedDoesNothing)
  {
    display();
    // Closing an unknown name counts as success, not as an error or a timeout.
    EXPECT_TRUE(HighGuiThread::instance().destroy("never opened", bound));
    EXPECT_FALSE(viewable("never opened"));
  }

  TEST(DisplayThread, ConcurrentShowsAllComplete)
  {
    display();
    std::vector<std::thread> threads;
    // One int per thread. A vector<bool> would pack the flags into shared words, and the threads'
    // unsynchronised writes would then race.
    std::vector<int> results(6, 0);
    // Threads 0, 2 and 4 share the window "even" and threads 1, 3 and 5 share "odd", so requests
    // compete both for one window and between two.
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([t, &results] {
        // show stands left of the && below, so all 20 requests are made even after one has failed.
        // The picture values stay in the colour range: the largest is 5 * 40 + 19 = 219.
        bool all = true;
        for (int i = 0; i < 20; ++i)
          all =
            HighGuiThread::instance().show(t % 2 ? "odd" : "even", picture(t * 40 + i), bound) &&
            all;
        results[static_cast<std::size_t>(t)] = all ? 1 : 0;
      });
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(std::vector<int>(6, 1), results);
    EXPECT_TRUE(viewable("odd"));
    EXPECT_TRUE(viewable("even"));
    // The display is shared by the whole process, so the windows are closed here rather than left
    // for later tests.
    HighGuiThread::instance().destroy("odd", bound);
    HighGuiThread::instance().destroy("even", bound);
  }

  // The window of that name: sized within the bound for a fitted show,
  // opened again at the image's own size for a plain one, and closed.
  TEST(DisplayThread, AFittedWindowStaysWithinItsBoundAndAPlainShowOpensItAgain)
  {
    display();
    // 1200 wide and 900 high, which exceeds the 600 x 500 bound in both directions, so an unfitted
    // window would fail both size checks.
    const cv::Mat large(900, 1200, CV_8UC3, cv::Scalar(0, 0, 200));
    const cv::Size fitBound(600, 500);
    ASSERT_TRUE(HighGuiThread::instance().show("fitted", large, bound, fitBound));
    std::vector<image_test::XWindow> windows = display().viewableWindows("fitted");
    // Fatal on failure, because the next lines index windows[0].
    ASSERT_EQ(1u, windows.size());
    EXPECT_LE(windows[0].area.width, fitBound.width);
    EXPECT_LE(windows[0].area.height, fitBound.height);

    ASSERT_TRUE(HighGuiThread::instance().show("fitted", large, bound));
    windows = display().viewableWindows("fitted");
    ASSERT_EQ(1u, windows.size()) << "the fitted window is replaced, not kept";
    // At least the image's size: a window that kept the fitted size, at most 600 wide, would fail
    // here.
    EXPECT_GE(windows[0].area.width, large.cols);
    EXPECT_GE(windows[0].area.height, large.rows);
    ASSERT_TRUE(HighGuiThread::instance().destroy("fitted", bound));
    EXPECT_FALSE(viewable("fitted"));
  }

  TEST(DisplayThread, AHighGuiErrorReachesTheCaller)
  {
    display();
    // An empty matrix makes HighGUI fail. The exception has to come out of show() in the calling
    // thread, and the next request then proves that the display thread survived it.
    EXPECT_THROW(HighGuiThread::instance().show("empty", cv::Mat(), bound), cv::Exception);
    EXPECT_TRUE(HighGuiThread::instance().show("after error", picture(1), bound))
      << "the thread goes on serving";
    HighGuiThread::instance().destroy("after error", bound);
  }

  TEST(DisplayThread, RefusesToShowWithoutADisplay)
  {
    // Copied before DISPLAY is removed, because it has to be restored by hand: display() exports
    // it only once.
    const std::string name = display().name();
    ::unsetenv("DISPLAY");
    // EXPECT rather than ASSERT, because a fatal failure would return before DISPLAY is restored
    // and so disturb later tests.
    EXPECT_THROW(HighGuiThread::instance().show("nowhere", picture(1), bound), std::runtime_error);
    ::setenv("DISPLAY", name.c_str(), 1);
    EXPECT_FALSE(viewable("nowhere"));
  }
} // namespace
