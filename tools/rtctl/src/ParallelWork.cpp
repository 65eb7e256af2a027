#include "detail/ParallelWork.h"

#include <omnithread.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace rtctl
{
  namespace detail
  {
    void runInParallel(std::size_t items, std::size_t threads,
                       const std::function<void(std::size_t)>& work)
    {
      std::atomic<std::size_t> next{0};
      auto workOnNext = [&] {
        const omni_thread::ensure_self omniThread;
        for (std::size_t i = next++; i < items; i = next++)
          work(i);
      };
      std::vector<std::thread> started;
      const std::size_t count = std::min(threads, items);
      try
        {
          while (started.size() < count)
            started.emplace_back(workOnNext);
        }
      catch (const std::system_error&)
        {
          // Fewer threads share the work; with none, this one does it.
          if (started.empty())
            workOnNext();
        }
      for (std::thread& thread : started)
        thread.join();
    }
  } // namespace detail
} // namespace rtctl
