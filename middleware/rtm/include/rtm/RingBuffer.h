// A bounded FIFO buffer with the data port buffer policies.
//
// It holds only its unread entries and the newest one read (for readback),
// however long it is: an entry read or dropped is released at once.
//
// Defaults: 8 slots; a write to a full buffer drops the oldest unread entry
// ("overwrite"); a read of an empty buffer hands out the newest entry again
// if anything was written since the last reset ("readback"). The other
// policies are "do_nothing" (report FULL / EMPTY) and "block" (wait up to
// the time-out for a slot / an entry, then report TIMEOUT).
#ifndef RTM_RINGBUFFER_H
#define RTM_RINGBUFFER_H

#include <rtm/BufferBase.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

namespace RTC
{
  template <class DataType>
  class RingBuffer : public BufferBase<DataType>
  {
  public:
    typedef BufferStatus::Enum ReturnCode;

    static constexpr size_t defaultLength = 8;

    explicit RingBuffer(size_t length = defaultLength)
      : m_length(length == 0 ? defaultLength : length)
    {
    }

    void init(const coil::Properties& prop) override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      applyLength(prop.getProperty("length"));
      applyFullPolicy(prop.getProperty("write.full_policy"));
      applyTimeout(prop.getProperty("write.timeout"), m_writeTimeout);
      applyEmptyPolicy(prop.getProperty("read.empty_policy"));
      applyTimeout(prop.getProperty("read.timeout"), m_readTimeout);
    }

    size_t length() const override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_length;
    }

    ReturnCode length(size_t n) override
    {
      if (n == 0)
        return BufferStatus::BUFFER_ERROR;
      std::lock_guard<std::mutex> lock(m_mutex);
      resize(n);
      return BufferStatus::BUFFER_OK;
    }

    ReturnCode reset() override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      clearEntries();
      return BufferStatus::BUFFER_OK;
    }

    ReturnCode write(const DataType& value, long sec = -1, long nsec = 0) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_entries.size() == m_length)
        {
          switch (m_fullPolicy)
            {
            case FullPolicy::overwrite:
              m_entries.pop_front();
              break;
            case FullPolicy::doNothing:
              return BufferStatus::BUFFER_FULL;
            case FullPolicy::block:
              if (!m_spaceFreed.wait_for(lock, waitTime(sec, nsec, m_writeTimeout),
                                         [this] { return m_entries.size() < m_length; }))
                return BufferStatus::TIMEOUT;
              break;
            }
        }
      m_entries.push_back(value);
      m_written = true;
      m_dataAdded.notify_all();
      return BufferStatus::BUFFER_OK;
    }

    ReturnCode read(DataType& value, long sec = -1, long nsec = 0) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_entries.empty())
        {
          switch (m_emptyPolicy)
            {
            case EmptyPolicy::readback:
              if (!m_written)
                return BufferStatus::BUFFER_EMPTY;
              value = m_lastRead;
              return BufferStatus::BUFFER_OK;
            case EmptyPolicy::doNothing:
              return BufferStatus::BUFFER_EMPTY;
            case EmptyPolicy::block:
              if (!m_dataAdded.wait_for(lock, waitTime(sec, nsec, m_readTimeout),
                                        [this] { return !m_entries.empty(); }))
                return BufferStatus::TIMEOUT;
              break;
            }
        }
      // Once drained, the entry read last is the newest one written.
      m_lastRead = std::move(m_entries.front());
      m_entries.pop_front();
      value = m_lastRead;
      m_spaceFreed.notify_all();
      return BufferStatus::BUFFER_OK;
    }

    size_t readable() const override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_entries.size();
    }

    size_t writable() const override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_length - m_entries.size();
    }

    bool full() const override { return writable() == 0; }
    bool empty() const override { return readable() == 0; }

  private:
    enum class FullPolicy
    {
      overwrite,
      doNothing,
      block
    };
    enum class EmptyPolicy
    {
      readback,
      doNothing,
      block
    };
    typedef std::chrono::duration<double> Seconds;

    void clearEntries()
    {
      std::deque<DataType>().swap(m_entries);
      m_lastRead = DataType();
      m_written = false;
      m_spaceFreed.notify_all();
    }

    void resize(size_t n)
    {
      m_length = n;
      clearEntries();
    }

    static Seconds waitTime(long sec, long nsec, Seconds configured)
    {
      if (sec < 0)
        return configured;
      return Seconds(static_cast<double>(sec) + static_cast<double>(nsec) * 1e-9);
    }

    void applyLength(const std::string& text)
    {
      char* end = nullptr;
      long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n <= 0)
        return;
      resize(static_cast<size_t>(n));
    }

    void applyFullPolicy(std::string text)
    {
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (text == "overwrite")
        m_fullPolicy = FullPolicy::overwrite;
      else if (text == "do_nothing")
        m_fullPolicy = FullPolicy::doNothing;
      else if (text == "block")
        m_fullPolicy = FullPolicy::block;
    }

    // Compared case-sensitively, unlike the full policy: peers send these
    // values in lower case.
    void applyEmptyPolicy(const std::string& text)
    {
      if (text == "readback")
        m_emptyPolicy = EmptyPolicy::readback;
      else if (text == "do_nothing")
        m_emptyPolicy = EmptyPolicy::doNothing;
      else if (text == "block")
        m_emptyPolicy = EmptyPolicy::block;
    }

    static void applyTimeout(const std::string& text, Seconds& timeout)
    {
      char* end = nullptr;
      double seconds = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || seconds < 0.0)
        return;
      timeout = Seconds(seconds);
    }

    mutable std::mutex m_mutex; // guards every member below
    std::condition_variable m_spaceFreed;
    std::condition_variable m_dataAdded;
    size_t m_length;
    std::deque<DataType> m_entries; // unread, oldest first
    DataType m_lastRead{};          // handed out again by readback
    bool m_written = false;         // anything written since the last reset
    FullPolicy m_fullPolicy = FullPolicy::overwrite;
    EmptyPolicy m_emptyPolicy = EmptyPolicy::readback;
    Seconds m_writeTimeout{1.0};
    Seconds m_readTimeout{1.0};
  };
} // namespace RTC

#endif // RTM_RINGBUFFER_H
