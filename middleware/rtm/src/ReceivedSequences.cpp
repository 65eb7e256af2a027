/*
 * Recycles CdrData buffers: take() hands out a shared_ptr whose deleter passes the buffer to
 * giveBack(), which keeps at most maxIdle of them for the next take().
 */
#include "detail/ReceivedSequences.h"

namespace RTC
{
  namespace detail
  {
    std::shared_ptr<OpenRTM::CdrData> ReceivedSequences::take()
    {
      std::unique_ptr<OpenRTM::CdrData> data;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty())
          {
            // The contents are not cleared on reuse, so the taker must overwrite them.
            data = std::move(m_idle.back());
            m_idle.pop_back();
          }
      }
      if (!data)
        data.reset(new OpenRTM::CdrData);
      // Held weakly so that a buffer may outlive the pool; owned then frees it. The pool itself
      // must be owned by a shared_ptr, or nothing is ever reused.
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
      // A sequence not kept is freed as data goes, after the lock.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_idle.size() < maxIdle)
        m_idle.push_back(std::move(data));
    }
  } // namespace detail
} // namespace RTC
