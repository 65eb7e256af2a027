// The sequences a push connection receives its data into. The buffer
// keeps each received sequence as the datum itself; once the buffer and
// every reader have let go of it, the sequence comes back here and the
// next put is unmarshalled into its storage, so a stream of frames of one
// size allocates nothing per frame and the receiver's memory stays level.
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
    class ReceivedSequences : public std::enable_shared_from_this<ReceivedSequences>
    {
    public:
      // Sequences kept for reuse at most; one more released is freed.
      static constexpr std::size_t maxIdle = 2;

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
