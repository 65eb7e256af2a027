// A fixed-size ring buffer with the data port buffer policies.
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
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  template <class DataType>
  class RingBuffer : public BufferBase<DataType>
  {
  public:
    typedef BufferStatus::Enum ReturnCode;

    static constexpr size_t defaultLength = 8;

    explicit RingBuffer(size_t length = defaultLength)
      : m_slots(length == 0 ? defaultLength : length)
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
      return m_slots.size();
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

    ReturnCode write(const DataType& value, long sec = -1,
                     long nsec = 0) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_fill == m_slots.size())
        {
          switch (m_fullPolicy)
            {
            case FullPolicy::overwrite:
              dropOldest();
              break;
            case FullPolicy::doNothing:
              return BufferStatus::BUFFER_FULL;
            case FullPolicy::block:
              if (!m_spaceFreed.wait_for(lock, waitTime(sec, nsec, m_writeTimeout),
                                         [this] { return m_fill < m_slots.size(); }))
                return BufferStatus::TIMEOUT;
              break;
            }
        }
      m_slots[(m_readIndex + m_fill) % m_slots.size()] = value;
      ++m_fill;
      m_written = true;
      m_dataAdded.notify_all();
      return BufferStatus::BUFFER_OK;
    }

    ReturnCode read(DataType& value, long sec = -1, long nsec = 0) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_fill == 0)
        {
          switch (m_emptyPolicy)
            {
            case EmptyPolicy::readback:
              if (!m_written)
                return BufferStatus::BUFFER_EMPTY;
              value = m_slots[newestIndex()];
              return BufferStatus::BUFFER_OK;
            case EmptyPolicy::doNothing:
              return BufferStatus::BUFFER_EMPTY;
            case EmptyPolicy::block:
              if (!m_dataAdded.wait_for(lock, waitTime(sec, nsec, m_readTimeout),
                                        [this] { return m_fill > 0; }))
                return BufferStatus::TIMEOUT;
              break;
            }
        }
      value = m_slots[m_readIndex];
      dropOldest();
      m_spaceFreed.notify_all();
      return BufferStatus::BUFFER_OK;
    }

    size_t readable() const override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_fill;
    }

    size_t writable() const override
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_slots.size() - m_fill;
    }

    bool full() const override { return writable() == 0; }
    bool empty() const override { return readable() == 0; }

  private:
    enum class FullPolicy { overwrite, doNothing, block };
    enum class EmptyPolicy { readback, doNothing, block };
    typedef std::chrono::duration<double> Seconds;

    // The slot written last: the one before the read index once the buffer
    // has been drained.
    size_t newestIndex() const
    {
      return (m_readIndex + m_fill + m_slots.size() - 1) % m_slots.size();
    }

    void dropOldest()
    {
      m_readIndex = (m_readIndex + 1) % m_slots.size();
      --m_fill;
    }

    void clearEntries()
    {
      m_readIndex = 0;
      m_fill = 0;
      m_written = false;
      m_spaceFreed.notify_all();
    }

    void resize(size_t n)
    {
      m_slots.assign(n, DataType());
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
    std::vector<DataType> m_slots;
    size_t m_readIndex = 0;
    size_t m_fill = 0;
    bool m_written = false; // anything written since the last reset
    FullPolicy m_fullPolicy = FullPolicy::overwrite;
    EmptyPolicy m_emptyPolicy = EmptyPolicy::readback;
    Seconds m_writeTimeout{1.0};
    Seconds m_readTimeout{1.0};
  };
} // namespace RTC

#endif // RTM_RINGBUFFER_H
