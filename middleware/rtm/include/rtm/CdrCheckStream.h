// Checking that octets decode as a value, at a cost that does not grow
// with the size of the value's bulk data.
#ifndef RTM_CDRCHECKSTREAM_H
#define RTM_CDRCHECKSTREAM_H

#include <rtm/CdrBufferBase.h>

#include <omniORB4/CORBA.h>

#include <cstddef>

namespace RTC
{
  // A read-only stream over size octets in which a block read of at
  // least bulkOctets octets (the elements of a large octet, char or
  // number sequence, or the characters of a long string) only checks that
  // the block is there and copies its last octet, the one a string's
  // terminator check reads. Everything else is read as from any stream,
  // so decoding a value from it checks every length, terminator and enum
  // value as decoding does, while the bulk contents of the value decoded
  // are left undefined: the value is only a probe.
  class CdrCheckStream : public cdrMemoryStream
  {
  public:
    static const int bulkOctets = 4096;

    CdrCheckStream(const CORBA::Octet* octets, std::size_t size, bool littleEndian);

    void get_octet_array(CORBA::Octet* b, int size,
                         omni::alignment_t align = omni::ALIGN_1) override;
  };

  // Whether size octets decode as one DataType; probe receives the value
  // (bulk contents undefined) and keeps its buffers for the next check.
  template <class DataType>
  bool checkOctets(const CORBA::Octet* octets, std::size_t size, bool littleEndian, DataType& probe)
  {
    if (size == 0)
      return false;
    CdrCheckStream cdr(octets, size, littleEndian);
    return decodeFrom(cdr, probe);
  }
} // namespace RTC

#endif // RTM_CDRCHECKSTREAM_H
