// Waiting for a state that another thread or process brings about.
// Header-only.
#ifndef TEST_SUPPORT_EVENTUALLY_H
#define TEST_SUPPORT_EVENTUALLY_H

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support
{
  // How long a test waits for a state before it gives up: a guard against a
  // hang only (sanitizer builds on a loaded machine are slow), never a
  // measure of speed.
  constexpr std::chrono::seconds patience{90};

  // Polls `pred` until it holds; false when it still does not after
  // `timeout`. The first polls come a millisecond apart, so that a state
  // reached at once is seen at once; the pause then doubles up to
  // `slowest`, so that a costly predicate (a screenshot, a child process)
  // does not load the machine while the wait lasts.
  template <class Pred>
  bool eventually(Pred&& pred, std::chrono::milliseconds timeout = patience,
                  std::chrono::milliseconds slowest = std::chrono::milliseconds(50))
  {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause(1);
    while (!pred())
      {
        if (std::chrono::steady_clock::now() > deadline)
          return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, slowest);
      }
    return true;
  }
} // namespace test_support

#endif
