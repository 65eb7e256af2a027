// The ring buffer of marshalled data used between connections and ports.
#ifndef RTM_CDRRINGBUFFER_H
#define RTM_CDRRINGBUFFER_H

#include <rtm/CdrBufferBase.h>
#include <rtm/RingBuffer.h>

namespace RTC
{
  typedef RingBuffer<CdrDatum> CdrRingBuffer;
} // namespace RTC

#endif // RTM_CDRRINGBUFFER_H
