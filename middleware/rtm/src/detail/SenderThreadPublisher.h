// The "new" and "periodic" publishers: a queue of written data and one
// thread that sends from it, woken by every write ("new") or once per
// period ("periodic", suspended until the component is activated or the
// first write).
#ifndef RTM_DETAIL_SENDERTHREADPUBLISHER_H
#define RTM_DETAIL_SENDERTHREADPUBLISHER_H

#include "detail/Publisher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace RTC
{
  namespace detail
  {
    class SenderThreadPublisher : public Publisher
    {
    public:
      enum class Wake
      {
        onWrite,
        periodic
      };
      // What one sending cycle takes from the queue.
      enum class PushPolicy
      {
        all,
        fifo,
        skip,
        newest
      };
      enum class FullPolicy
      {
        overwrite,
        doNothing,
        block
      };

      struct Settings
      {
        Wake wake = Wake::onWrite;
        PushPolicy policy = PushPolicy::newest;
        unsigned long skipCount = 0;
        std::chrono::duration<double> period{0.0};
        size_t queueLength = 8;
        FullPolicy fullPolicy = FullPolicy::overwrite;
      };

      SenderThreadPublisher(std::unique_ptr<InPortCdrConsumer> consumer, Settings settings);
      // Stops and joins the thread (after the put in progress, if any).
      ~SenderThreadPublisher() override;

      DataPortStatus::Enum write(const CdrDatum& datum) override;
      void activate() override;
      void deactivate() override;

    private:
      void run();
      // Called with m_mutex held.
      bool waitForCycle(std::unique_lock<std::mutex>& lock);
      // write without the listeners; queued: the sender queue's answer.
      DataPortStatus::Enum queue(const CdrDatum& datum, DataPortStatus::Enum& queued);
      DataPortStatus::Enum enqueue(const CdrDatum& datum);
      std::vector<CdrDatum> takeBatch();
      // Sends in order, stopping at the first failure; returns the number
      // sent and sets status.
      size_t send(const std::vector<CdrDatum>& batch, DataPortStatus::Enum& status);
      void requeueUnsent(std::vector<CdrDatum>& batch, size_t sent);

      // Puts only from the thread; the writer tells its listeners.
      std::unique_ptr<InPortCdrConsumer> m_consumer;
      const Settings m_settings;

      std::mutex m_mutex; // guards every member below
      std::condition_variable m_wake;
      std::deque<CdrDatum> m_queue;
      bool m_stop = false;
      bool m_pending = false; // written since the last cycle
      bool m_running;         // periodic: not suspended
      DataPortStatus::Enum m_lastStatus = DataPortStatus::PORT_OK;
      unsigned long m_skipCounter = 0;
      CdrDatum m_lastSent;
      bool m_hasLastSent = false;

      std::thread m_thread; // started last, joined by the destructor
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_SENDERTHREADPUBLISHER_H
