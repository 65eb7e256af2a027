// The buffer type between a connection and its port: one entry per
// marshalled datum.
#ifndef RTM_CDRBUFFERBASE_H
#define RTM_CDRBUFFERBASE_H

#include <rtm/BufferBase.h>

#include <omniORB4/CORBA.h>

#include <vector>

namespace RTC
{
  // One datum as plain CDR from its first octet, with the byte order it
  // was written in (the order is not carried in the octets themselves).
  struct CdrDatum
  {
    std::vector<CORBA::Octet> octets;
    bool littleEndian = true;
  };

  typedef BufferBase<CdrDatum> CdrBufferBase;
} // namespace RTC

#endif // RTM_CDRBUFFERBASE_H
