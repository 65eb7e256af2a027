/*
 * Reads a recording on a thread of its own and hands the wanted data to next() through a queue
 * bounded in bytes. One mutex and one condition variable serve both sides: the reader waits for
 * room, next() for data or the end. A failure is reported only once the queue is empty, so data
 * read before it still arrive.
 */
#include "detail/RecordingReadAhead.h"

#include <stdexcept>
#include <utility>

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // Thrown through the file walk to end it early.
      struct Stopped
      {
      };

    } // namespace

    // The thread starts inside the initialiser list, so m_reader has to be declared after the
    // members that read() uses.
    RecordingReadAhead::RecordingReadAhead(const std::string& path,
                                           std::function<bool(const mcap::Message&)> wanted,
                                           std::size_t byteBound)
      : m_path(path), m_wanted(std::move(wanted)), m_byteBound(byteBound),
        m_reader([this] { read(); })
    {
    }

    RecordingReadAhead::~RecordingReadAhead()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
      }
      m_changed.notify_all();
      // A reader waiting for room is woken by m_stopping and leaves through Stopped; otherwise it
      // stops at its next wanted datum.
      m_reader.join();
    }

    bool RecordingReadAhead::next(mcap::Message& message)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ended; });
      if (m_waiting.empty())
        {
          if (!m_failure.empty())
            throw std::runtime_error(m_failure);
          return false;
        }
      message = std::move(m_waiting.front());
      m_waiting.pop_front();
      // The size comes from message, as the queue's element has been moved out and removed.
      m_waitingBytes -= message.data.size();
      lock.unlock();
      m_changed.notify_all();
      return true;
    }

    void RecordingReadAhead::read()
    {
      std::string failure;
      try
        {
          mcap::readFile(m_path, [this](const mcap::Channel&, const mcap::Message& message) {
            if (!m_wanted(message))
              return;
            std::unique_lock<std::mutex> lock(m_mutex);
            // An empty queue takes a datum of any size, so one larger than the bound cannot block
            // the reader for good.
            m_changed.wait(lock, [this] {
              return m_stopping || m_waiting.empty() || m_waitingBytes < m_byteBound;
            });
            if (m_stopping)
              throw Stopped{};
            m_waiting.push_back(message);
            m_waitingBytes += message.data.size();
            lock.unlock();
            m_changed.notify_all();
          });
        }
      catch (const Stopped&)
        {
        }
      catch (const std::exception& error)
        {
          failure = error.what();
        }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set together with m_failure under the lock, so next() cannot see the end without its
        // reason.
        m_ended = true;
        m_failure = failure;
      }
      m_changed.notify_all();
    }

  } // namespace detail
} // namespace rtctl
