// The buffer type between a connection and its port, and the one
// marshalled form data takes on its way: plain CDR from its first octet.
#ifndef RTM_CDRBUFFERBASE_H
#define RTM_CDRBUFFERBASE_H

#include <rtm/BufferBase.h>

#include <omniORB4/CORBA.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace RTC
{
  // One datum on its way through a port: plain CDR from octet 0, in the
  // byte order littleEndian gives (the order is not carried in the octets
  // themselves). Copies share the octets, which are never modified once
  // made, so a datum is queued, buffered and read back without copying it.
  // The pointer keeps whatever holds the octets alive (a marshalling
  // stream, or the sequence a request arrived in).
  struct CdrDatum
  {
    std::shared_ptr<const CORBA::Octet> data;
    std::size_t length = 0;
    bool littleEndian = true;

    const CORBA::Octet* octets() const { return data.get(); }
    std::size_t size() const { return length; }
  };

  typedef BufferBase<CdrDatum> CdrBufferBase;

  // A datum holding a copy of size octets.
  inline CdrDatum copyDatum(const CORBA::Octet* octets, std::size_t size, bool littleEndian)
  {
    std::shared_ptr<CORBA::Octet> copy(new CORBA::Octet[size],
                                       std::default_delete<CORBA::Octet[]>());
    std::memcpy(copy.get(), octets, size);
    CdrDatum datum;
    datum.data = std::move(copy);
    datum.length = size;
    datum.littleEndian = littleEndian;
    return datum;
  }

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
    datum.data =
      std::shared_ptr<const CORBA::Octet>(cdr, static_cast<const CORBA::Octet*>(cdr->bufPtr()));
    datum.length = cdr->bufSize();
    datum.littleEndian = littleEndian;
    return datum;
  }

  // Decodes one DataType from cdr. omniORB's stream checks every length
  // against the octets held, so a short datum raises MARSHAL instead of
  // reading past its end. False, with value possibly half-decoded, when
  // the octets are not one DataType.
  template <class DataType>
  bool decodeFrom(cdrMemoryStream& cdr, DataType& value)
  {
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

  // Decodes size octets in place, without copying them first (an octet
  // sequence is one block copy into value's own buffer, reused when large
  // enough).
  template <class DataType>
  bool decodeOctets(const CORBA::Octet* octets, std::size_t size, bool littleEndian,
                    DataType& value)
  {
    if (size == 0)
      return false;
    cdrMemoryStream cdr(const_cast<CORBA::Octet*>(octets), size);
    cdr.setByteSwapFlag(littleEndian);
    return decodeFrom(cdr, value);
  }
} // namespace RTC

#endif // RTM_CDRBUFFERBASE_H
