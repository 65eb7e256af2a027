// The process's display thread: windows opened, renamed and closed on
// requests that arrive from different threads, on a display of the test's
// own; images handed over while the display does not answer.
#include "detail/HighGuiThread.h"

#include "image/support/VirtualDisplay.h"
#include "support/Eventually.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp>

#include <signal.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using frameview::detail::HighGuiThread;
using test_support::eventually;

namespace
{
  const std::chrono::milliseconds bound(10000);
  // Screenshots and window listings are costly.
  const std::chrono::milliseconds xPolling(100);

  // HighGUI binds itself to the display it first connects to, so the whole
  // test process shares one.
  image_test::VirtualDisplay& display()
  {
    static image_test::VirtualDisplay server;
    static bool exported = ::setenv("DISPLAY", server.name().c_str(), 1) == 0;
    (void)exported;
    return server;
  }

  // The windows of that name; none while one of them is being replaced
  // (the listing then fails on a window that is gone), since the display
  // thread opens and closes windows while the test looks.
  std::vector<image_test::XWindow> windowsNamed(const std::string& name)
  {
    try
      {
        return display().viewableWindows(name);
      }
    catch (const std::runtime_error& failure)
      {
        const std::string what = failure.what();
        if (what.find("Bad Window") == std::string::npos &&
            what.find("Bad Drawable") == std::string::npos)
          throw;
        return {};
      }
  }

  bool viewable(const std::string& name)
  {
    return !windowsNamed(name).empty();
  }

  // Shows are handed over and done later: waits until the window is there.
  bool becomesViewable(const std::string& name)
  {
    return eventually([&] { return viewable(name); }, test_support::patience, xPolling);
  }

  // The colour at the middle of the one window of that name, once there is
  // one.
  boost::optional<cv::Vec3b> shownColour(const std::string& name)
  {
    const std::vector<image_test::XWindow> windows = windowsNamed(name);
    if (windows.size() != 1)
      return boost::none;
    const cv::Rect& area = windows[0].area;
    return display().screenshot().at<cv::Vec3b>(area.y + area.height / 2, area.x + area.width / 2);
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
    display();
    bool shown = false;
    onAnotherThread([&] { shown = HighGuiThread::instance().show("first", picture(10), bound); });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(becomesViewable("first"));
    onAnotherThread([&] { shown = HighGuiThread::instance().show("second", picture(90), bound); });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(becomesViewable("second"));
    EXPECT_TRUE(viewable("first")) << "a new name opens a new window; the old one stays";

    bool closed = false;
    onAnotherThread([&] { closed = HighGuiThread::instance().destroy("second", bound); });
    ASSERT_TRUE(closed);
    EXPECT_FALSE(viewable("second"));
    EXPECT_TRUE(viewable("first"));

    ASSERT_TRUE(HighGuiThread::instance().show("second", picture(200), bound));
    EXPECT_TRUE(becomesViewable("second")) << "a closed window opens again with the next image";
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
    std::vector<int> results(6, 0);
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([t, &results] {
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
    EXPECT_TRUE(becomesViewable("odd"));
    EXPECT_TRUE(becomesViewable("even"));
    HighGuiThread::instance().destroy("odd", bound);
    HighGuiThread::instance().destroy("even", bound);
  }

  // The window of that name: sized within the bound for a fitted show,
  // opened again at the image's own size for a plain one, and closed.
  TEST(DisplayThread, AFittedWindowStaysWithinItsBoundAndAPlainShowOpensItAgain)
  {
    display();
    const cv::Mat large(900, 1200, CV_8UC3, cv::Scalar(0, 0, 200));
    const cv::Size fitBound(600, 500);
    // A window of that name that is the only one and has the wanted size.
    std::vector<image_test::XWindow> windows;
    auto onlyWindowIs = [&](const std::function<bool(const cv::Rect&)>& sized) {
      return eventually(
        [&] {
          windows = windowsNamed("fitted");
          return windows.size() == 1 && sized(windows[0].area);
        },
        test_support::patience, xPolling);
    };
    ASSERT_TRUE(HighGuiThread::instance().show("fitted", large, bound, fitBound));
    EXPECT_TRUE(onlyWindowIs([&](const cv::Rect& area) {
      return area.width <= fitBound.width && area.height <= fitBound.height;
    }))
      << windows.size() << " windows";

    ASSERT_TRUE(HighGuiThread::instance().show("fitted", large, bound));
    EXPECT_TRUE(onlyWindowIs(
      [&](const cv::Rect& area) { return area.width >= large.cols && area.height >= large.rows; }))
      << "the fitted window is replaced, not kept: " << windows.size() << " windows";
    ASSERT_TRUE(HighGuiThread::instance().destroy("fitted", bound));
    EXPECT_FALSE(viewable("fitted"));
  }

  // An image unlike the last one of its window is waited for, so HighGUI's
  // error reaches the caller: the first of a window, or one of another
  // type after images the window showed.
  TEST(DisplayThread, AHighGuiErrorReachesTheCaller)
  {
    display();
    EXPECT_THROW(HighGuiThread::instance().show("empty", cv::Mat(), bound), cv::Exception);
    ASSERT_TRUE(HighGuiThread::instance().show("after error", picture(1), bound));
    ASSERT_TRUE(HighGuiThread::instance().show("after error", picture(2), bound));
    EXPECT_THROW(HighGuiThread::instance().show("after error", cv::Mat(), bound), cv::Exception);
    EXPECT_TRUE(HighGuiThread::instance().show("after error", picture(3), bound));
    EXPECT_TRUE(becomesViewable("after error")) << "the thread goes on serving";
    HighGuiThread::instance().destroy("after error", bound);
  }

  // The caller never waits for the display: while the X server is stopped
  // every image is handed over at once (a hang here is the fault), at most
  // the newest waits to be shown, and it is shown once the server goes on.
  TEST(DisplayThread, ImagesAreHandedOverWhileTheDisplayIsStoppedAndTheNewestIsShown)
  {
    display();
    ASSERT_TRUE(HighGuiThread::instance().show("stalled", picture(0), bound));
    ASSERT_TRUE(becomesViewable("stalled"));
    ASSERT_TRUE(display().signalServer(SIGSTOP));
    std::vector<cv::Mat> handed;
    for (int value = 10; value <= 250; value += 10)
      handed.push_back(picture(value));
    std::future<std::vector<bool>> shows = std::async(std::launch::async, [&] {
      std::vector<bool> answered;
      for (const cv::Mat& image : handed)
        answered.push_back(HighGuiThread::instance().show("stalled", image, bound));
      return answered;
    });
    const bool returned = shows.wait_for(test_support::patience) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a show waited for the stopped display";
    // Shown, or dropped for a newer one.
    const bool olderHeld = HighGuiThread::instance().holds(handed[handed.size() - 3]);
    ASSERT_TRUE(display().signalServer(SIGCONT));
    ASSERT_TRUE(returned);
    EXPECT_EQ(std::vector<bool>(handed.size(), true), shows.get())
      << "the display was behind for less than the bound";
    EXPECT_FALSE(olderHeld) << "an older image waits beside the newest";

    const cv::Vec3b newest = handed.back().at<cv::Vec3b>(0, 0);
    boost::optional<cv::Vec3b> colour;
    EXPECT_TRUE(eventually([&] { return (colour = shownColour("stalled")) == newest; },
                           test_support::patience, xPolling))
      << "shown: " << colour << ", newest handed over: " << newest;
    EXPECT_TRUE(eventually([&] { return !HighGuiThread::instance().holds(handed.back()); }))
      << "the shown image is let go of";
    HighGuiThread::instance().destroy("stalled", bound);
  }

  TEST(DisplayThread, RefusesToShowWithoutADisplay)
  {
    const std::string name = display().name();
    ::unsetenv("DISPLAY");
    EXPECT_THROW(HighGuiThread::instance().show("nowhere", picture(1), bound), std::runtime_error);
    ::setenv("DISPLAY", name.c_str(), 1);
    // Nothing was handed over: a destroy, done after everything before it,
    // finds no such window.
    ASSERT_TRUE(HighGuiThread::instance().destroy("nowhere", bound));
    EXPECT_FALSE(viewable("nowhere"));
  }
} // namespace
