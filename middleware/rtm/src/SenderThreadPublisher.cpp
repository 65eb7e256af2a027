/*
 * Decouples writers from the consumer: write() puts a datum in a bounded queue and returns, and
 * one background thread takes batches from that queue and puts them to the consumer. The thread
 * wakes on a write or once per period, depending on the settings, and a policy decides which
 * queued samples form a batch. m_mutex guards the queue, the flags and m_lastStatus, and is
 * released while the consumer sends. The outcome of a send therefore reaches the caller through a
 * later write().
 */
#include "detail/SenderThreadPublisher.h"

namespace RTC
{
  namespace detail
  {
    // The thread starts from the initialiser list, so m_thread has to be declared after the
    // members that run() reads. A periodic sender begins paused, until activate() or a write sets
    // m_running.
    SenderThreadPublisher::SenderThreadPublisher(std::unique_ptr<InPortCdrConsumer> consumer,
                                                 Settings settings)
      : m_consumer(std::move(consumer)), m_settings(settings),
        m_running(settings.wake == Wake::onWrite), m_thread(&SenderThreadPublisher::run, this)
    {
    }

    SenderThreadPublisher::~SenderThreadPublisher()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that the thread cannot test its condition, miss the notification
        // and then sleep for good. Samples still queued are not sent, and join() waits for a send
        // in progress.
        m_stop = true;
      }
      m_wake.notify_all();
      m_thread.join();
    }

    DataPortStatus::Enum SenderThreadPublisher::write(const CdrDatum& datum)
    {
      // The listeners run outside the lock the sender thread needs.
      m_consumer->notify(ON_BUFFER_WRITE, datum);
      // Kept apart from the result: after a SEND_FULL the caller is told BUFFER_FULL even when
      // this datum was stored, and then the buffer-full listeners are not called.
      DataPortStatus::Enum queued = DataPortStatus::PORT_OK;
      DataPortStatus::Enum result = queue(datum, queued);
      if (queued == DataPortStatus::BUFFER_FULL)
        m_consumer->notify(ON_BUFFER_FULL, datum);
      else if (queued == DataPortStatus::BUFFER_TIMEOUT)
        m_consumer->notify(ON_BUFFER_WRITE_TIMEOUT, datum);
      return result;
    }

    DataPortStatus::Enum SenderThreadPublisher::queue(const CdrDatum& datum,
                                                      DataPortStatus::Enum& queued)
    {
      DataPortStatus::Enum result;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This is the outcome of the last finished send. The datum is refused before it reaches
        // the queue, and queued stays PORT_OK, so write() reports neither a full buffer nor a
        // timeout to the listeners.
        if (m_lastStatus == DataPortStatus::CONNECTION_LOST)
          return DataPortStatus::CONNECTION_LOST;
        result = enqueue(datum);
        queued = result;
        if (m_lastStatus == DataPortStatus::SEND_FULL)
          result = DataPortStatus::BUFFER_FULL;
        m_pending = true;
        m_running = true;
      }
      m_wake.notify_all();
      return result;
    }

    void SenderThreadPublisher::activate()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
      }
      m_wake.notify_all();
    }

    void SenderThreadPublisher::deactivate()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // No notification is needed: when the current period ends, waitForCycle() finds m_running
      // false and waits on instead of starting a cycle. An onWrite sender is not paused.
      if (m_settings.wake == Wake::periodic)
        m_running = false;
    }

    void SenderThreadPublisher::run()
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (waitForCycle(lock))
        {
          // Cleared under the lock before the queue is read, so a write that arrives during the
          // send sets it again and brings another cycle.
          m_pending = false;
          std::vector<CdrDatum> batch = takeBatch();
          if (batch.empty())
            continue;
          lock.unlock();
          DataPortStatus::Enum status = DataPortStatus::PORT_OK;
          size_t sent = send(batch, status);
          lock.lock();
          if (sent > 0)
            {
              m_lastSent = batch[sent - 1];
              m_hasLastSent = true;
            }
          requeueUnsent(batch, sent);
          m_lastStatus = status;
        }
    }

    bool SenderThreadPublisher::waitForCycle(std::unique_lock<std::mutex>& lock)
    {
      if (m_settings.wake == Wake::onWrite)
        {
          m_wake.wait(lock, [this] { return m_stop || m_pending; });
          return !m_stop;
        }
      while (!m_stop)
        {
          if (!m_running)
            {
              m_wake.wait(lock, [this] { return m_stop || m_running; });
              continue;
            }
          // A write notifies m_wake too, but leaves this predicate false, so a periodic sender
          // sleeps out its period. The wait begins after the previous send, whose duration adds to
          // the interval.
          m_wake.wait_for(lock, m_settings.period, [this] { return m_stop || !m_running; });
          if (m_running)
            return !m_stop;
        }
      return false;
    }

    // The caller holds m_mutex. queueLength must be at least 1, since overwrite removes one sample
    // to make room for one. Under the other two policies a full queue keeps its content and the
    // new datum is dropped.
    DataPortStatus::Enum SenderThreadPublisher::enqueue(const CdrDatum& datum)
    {
      if (m_queue.size() >= m_settings.queueLength)
        {
          switch (m_settings.fullPolicy)
            {
            case FullPolicy::overwrite:
              m_queue.pop_front();
              break;
            case FullPolicy::doNothing:
              return DataPortStatus::BUFFER_FULL;
            case FullPolicy::block:
              // The writer never waits for the sender thread.
              return DataPortStatus::BUFFER_TIMEOUT;
            }
        }
      m_queue.push_back(datum);
      return DataPortStatus::PORT_OK;
    }

    std::vector<CdrDatum> SenderThreadPublisher::takeBatch()
    {
      std::vector<CdrDatum> batch;
      switch (m_settings.policy)
        {
        case PushPolicy::newest:
          if (!m_queue.empty())
            batch.push_back(m_queue.back());
          else if (m_settings.wake == Wake::periodic && m_hasLastSent)
            batch.push_back(m_lastSent); // periodic senders repeat the newest
          m_queue.clear();
          break;
        case PushPolicy::fifo:
          if (!m_queue.empty())
            {
              batch.push_back(m_queue.front());
              m_queue.pop_front();
            }
          break;
        case PushPolicy::all:
          batch.assign(m_queue.begin(), m_queue.end());
          m_queue.clear();
          break;
        // The counter runs on across batches: with skipCount 2, samples 0, 3 and 6 taken from the
        // queue are sent, even if 0 and 1 came in one batch and 2 and 3 in the next.
        case PushPolicy::skip:
          for (const CdrDatum& datum : m_queue)
            if (m_skipCounter++ % (m_settings.skipCount + 1) == 0)
              batch.push_back(datum);
          m_queue.clear();
          break;
        }
      return batch;
    }

    // Called without m_mutex. Stops at the first failure and returns how many samples went out,
    // which is also the index of the failed one: if the second of three fails, the result is 1.
    size_t SenderThreadPublisher::send(const std::vector<CdrDatum>& batch,
                                       DataPortStatus::Enum& status)
    {
      for (size_t i = 0; i < batch.size(); ++i)
        {
          m_consumer->notify(ON_BUFFER_READ, batch[i]);
          status = m_consumer->put(batch[i]);
          if (status != DataPortStatus::PORT_OK)
            return i;
        }
      return batch.size();
    }

    void SenderThreadPublisher::requeueUnsent(std::vector<CdrDatum>& batch, size_t sent)
    {
      if (m_settings.policy != PushPolicy::all)
        return;
      // The sample that failed and those after it stay queued, oldest
      // first, ahead of anything written meanwhile.
      m_queue.insert(m_queue.begin(), batch.begin() + static_cast<long>(sent), batch.end());
      // With a length of 2, a batch A, B, C of which A was sent and a D written meanwhile give B,
      // C, D, and B is dropped. The oldest goes first here whatever fullPolicy says.
      while (m_queue.size() > m_settings.queueLength)
        m_queue.pop_front();
    }
  } // namespace detail
} // namespace RTC
