// How an OutPort connection delivers what is written: "flush" sends in the
// writer's thread; "new" and "periodic" queue the data and send from a
// thread of their own.
#ifndef RTM_DETAIL_PUBLISHER_H
#define RTM_DETAIL_PUBLISHER_H

#include "detail/InPortCdrConsumer.h"

#include <coil/Properties.h>
#include <rtm/CdrBufferBase.h>
#include <rtm/DataPortStatus.h>
#include <rtm/SystemLogger.h>

#include <memory>

namespace RTC
{
  namespace detail
  {
    class Publisher
    {
    public:
      virtual ~Publisher() {}
      // flush: the result of the put. new/periodic: the result of queueing
      // (PORT_OK, BUFFER_FULL, BUFFER_TIMEOUT), BUFFER_FULL after a put
      // answered full, CONNECTION_LOST after a put raised.
      virtual DataPortStatus::Enum write(const CdrDatum& datum) = 0;
      // Component activation resumes a periodic sender; deactivation
      // suspends it. The others ignore both.
      virtual void activate() = 0;
      virtual void deactivate() = 0;
    };

    // From the merged connector properties: "subscription_type" (default
    // "flush"), "publisher.push_policy", "publisher.skip_count",
    // "publisher.push_rate" (or "push_rate") and the sender queue's
    // "buffer.*" keys. Null, with the reason logged, for an unknown
    // subscription type or a periodic one without a positive rate.
    std::unique_ptr<Publisher> createPublisher(const coil::Properties& merged,
                                               std::unique_ptr<InPortCdrConsumer> consumer,
                                               Logger& rtclog);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_PUBLISHER_H
