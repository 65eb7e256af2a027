/*
 * Walks CDR data in memory, copying only short octet arrays in full.
 */
#include <rtm/CdrCheckStream.h>

namespace RTC
{
  CdrCheckStream::CdrCheckStream(const CORBA::Octet* octets, std::size_t size, bool littleEndian)
    : cdrMemoryStream(const_cast<CORBA::Octet*>(octets), size)
  {
    setByteSwapFlag(littleEndian);
  }

  void CdrCheckStream::get_octet_array(CORBA::Octet* b, int size, omni::alignment_t align)
  {
    if (size < bulkOctets)
      {
        cdrMemoryStream::get_octet_array(b, size, align);
        return;
      }
    alignInput(align);
    // skipInput raises MARSHAL when fewer octets remain.
    skipInput(static_cast<CORBA::ULong>(size - 1));
    // Only the last octet is stored, so b[0] to b[size - 2] stay unwritten for an array of
    // bulkOctets or more.
    cdrMemoryStream::get_octet_array(b + size - 1, 1);
  }
} // namespace RTC
