/*
 * Lends out CDR buffers through shared pointers and takes them back when the last holder lets go,
 * so that one buffer can serve many samples. The deleter set in take() leads to giveBack(), which
 * keeps at most maxIdle buffers in m_idle, under m_mutex.
 */
#include "detail/ReceivedSequences.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace RTC
{
  namespace detail
  {
    void releasePages(const OpenRTM::CdrData& data)
    {
      static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      const CORBA::Octet* storage = data.get_buffer();
      if (storage == nullptr || data.maximum() < ReceivedSequences::releasedOctets)
        return;
      // The whole pages inside the storage, reached from its own pointer.
      const auto begin = reinterpret_cast<std::uintptr_t>(storage);
      // The start is rounded up and the end down, so memory sharing a page with the storage is
      // untouched. With 4096-byte pages, begin 10000 and maximum 20000, first is 12288 and last
      // 28672: four pages.
      const std::uintptr_t first = (begin + page - 1) / page * page;
      const std::uintptr_t last = (begin + data.maximum()) / page * page;
      if (last > first)
        ::madvise(const_cast<CORBA::Octet*>(storage) + (first - begin), last - first,
                  MADV_DONTNEED);
    }

    std::shared_ptr<OpenRTM::CdrData> ReceivedSequences::take()
    {
      std::unique_ptr<OpenRTM::CdrData> data;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty())
          {
            data = std::move(m_idle.back());
            m_idle.pop_back();
          }
      }
      if (!data)
        data.reset(new OpenRTM::CdrData);
      // A weak reference, so a buffer still in use does not keep the pool alive; once the pool is
      // gone, owned just deletes the buffer.
      std::weak_ptr<ReceivedSequences> pool = weak_from_this();
      return std::shared_ptr<OpenRTM::CdrData>(data.release(), [pool](OpenRTM::CdrData* released) {
        std::unique_ptr<OpenRTM::CdrData> owned(released);
        if (std::shared_ptr<ReceivedSequences> alive = pool.lock())
          alive->giveBack(std::move(owned));
      });
    }

    std::size_t ReceivedSequences::idle() const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_idle.size();
    }

    void ReceivedSequences::giveBack(std::unique_ptr<OpenRTM::CdrData> data)
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.size() < maxIdle)
          {
            m_idle.push_back(std::move(data));
            return;
          }
      }
      releasePages(*data);
    }
  } // namespace detail
} // namespace RTC
