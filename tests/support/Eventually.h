// Polling a condition that another thread or process makes true. Header-only.
#ifndef TEST_SUPPORT_EVENTUALLY_H
#define TEST_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace test_support
{
  // Polls `pred` every `interval` until it holds; false when it still does
  // not after `timeout` (a guard against a hang only; sanitizer builds under
  // load are slow).
  template <class Pred>
  bool eventually(Pred&& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(90),
                  std::chrono::milliseconds interval = std::chrono::milliseconds(50))
  {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred())
      {
        if (std::chrono::steady_clock::now() > deadline)
          return false;
        std::this_thread::sleep_for(interval);
      }
    return true;
  }
}

#endif
