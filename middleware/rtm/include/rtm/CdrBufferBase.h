// The buffer type between a connection and its port, and the one
// marshalled form data takes on its way: plain CDR from its first octet.
#ifndef RTM_CDRBUFFERBASE_H
#define RTM_CDRBUFFERBASE_H

#include <rtm/BufferBase.h>

#include <omniORB4/CORBA.h>

#include <cstddef>
#include <memory>

namespace RTC
{
  // One datum on its way through a port. Copies share what they hold,
  // which is never modified once made, so a datum can be queued, buffered
  // and read back without copying it.
  //   marshalled  on the sending side: the octets, plain CDR from octet 0
  //               in the byte order littleEndian gives (the order is not
  //               carried in the octets themselves)
  //   decoded     on the receiving side: the value of the port's type,
  //               decoded once on receipt
  struct CdrDatum
  {
    std::shared_ptr<const cdrMemoryStream> marshalled;
    std::shared_ptr<const void> decoded;
    bool littleEndian = true;

    const CORBA::Octet* octets() const
    {
      return marshalled ? static_cast<const CORBA::Octet*>(marshalled->bufPtr()) : nullptr;
    }
    std::size_t size() const { return marshalled ? marshalled->bufSize() : 0; }
  };

  typedef BufferBase<CdrDatum> CdrBufferBase;

  // value marshalled once into a stream sized for it beforehand.
  template <class DataType>
  CdrDatum marshalDatum(const DataType& value, bool littleEndian)
  {
    cdrMemoryStream sizing;
    cdrCountingStream counter(sizing.TCS_C(), sizing.TCS_W());
    value >>= counter;
    auto cdr = std::make_shared<cdrMemoryStream>(static_cast<CORBA::ULong>(counter.total()));
    cdr->setByteSwapFlag(littleEndian);
    value >>= *cdr;
    CdrDatum datum;
    datum.marshalled = std::move(cdr);
    datum.littleEndian = littleEndian;
    return datum;
  }

  // Decodes size octets in place, without copying them first. omniORB's
  // stream checks every length against the octets held, so a short datum
  // raises MARSHAL instead of reading past its end. False, with value
  // possibly half-decoded, when the octets are not one DataType.
  template <class DataType>
  bool decodeOctets(const CORBA::Octet* octets, std::size_t size, bool littleEndian,
                    DataType& value)
  {
    if (size == 0)
      return false;
    cdrMemoryStream cdr(const_cast<CORBA::Octet*>(octets), size);
    cdr.setByteSwapFlag(littleEndian);
    try
      {
        value <<= cdr;
        return true;
      }
    catch (const CORBA::SystemException&)
      {
        return false;
      }
  }
} // namespace RTC

#endif // RTM_CDRBUFFERBASE_H
