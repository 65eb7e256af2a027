// The sequences a push connection receives its data into. The buffer
// keeps each received sequence as the datum itself; once the buffer and
// every reader have let go of it, the sequence comes back here and the
// next put is unmarshalled into its storage, so a stream of frames of one
// size allocates nothing per frame and the receiver's memory stays level.
// A large sequence beyond the few kept returns its memory to the system
// when it is freed, so that memory falls back after a burst.
#ifndef RTM_DETAIL_RECEIVEDSEQUENCES_H
#define RTM_DETAIL_RECEIVEDSEQUENCES_H

#include <rtm/idl/DataPortSkel.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // Hands the whole pages inside a large sequence's storage (at least
    // ReceivedSequences::releasedOctets) back to the system; they read as
    // zero afterwards. For a sequence about to be freed: the allocator
    // keeps a freed block of a frame's size resident for later use, so the
    // frames a full buffer held after its reader fell behind would stay in
    // memory. Only the sequence's own octets are touched; the allocator's
    // bookkeeping lies outside them.
    void releasePages(const OpenRTM::CdrData& data);

    class ReceivedSequences : public std::enable_shared_from_this<ReceivedSequences>
    {
    public:
      // Sequences kept for reuse at most; one more released is freed.
      static constexpr std::size_t maxIdle = 2;
      // A freed sequence of at least this storage returns its pages to the
      // system at once.
      static constexpr std::size_t releasedOctets = 1 << 20;

      // A sequence to unmarshal into: one released before, with its
      // storage, or a new one. When its last holder lets go it returns
      // here, or is freed if this pool is gone or full.
      std::shared_ptr<OpenRTM::CdrData> take();

      // Sequences waiting for reuse.
      std::size_t idle() const;

    private:
      void giveBack(std::unique_ptr<OpenRTM::CdrData> data);

      mutable std::mutex m_mutex;
      std::vector<std::unique_ptr<OpenRTM::CdrData>> m_idle;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_RECEIVEDSEQUENCES_H
