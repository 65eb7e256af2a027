// Data InPorts in the fuzzer's own process: an ORB that listens on an
// ephemeral loopback port only, and push connections whose InPortCdr
// object the fuzzer calls directly, as a sender would.
#ifndef TESTS_FUZZ_FUZZPORTS_H
#define TESTS_FUZZ_FUZZPORTS_H

#include <rtm/PortBase.h>
#include <rtm/idl/DataPortSkel.h>

#include <cstdint>
#include <vector>

namespace fuzz
{
  // Initialises the process's ORB (once) and activates its root POA, so
  // that ports can be constructed afterwards.
  void initLoopbackOrb();

  // Connects the InPort alone (push, corba_cdr, flush) with the given
  // byte order ("little" or "big") and returns the connection's InPortCdr
  // object (a new reference). Aborts when the connection is refused.
  OpenRTM::InPortCdr_ptr connectInPort(RTC::PortBase& port, const char* endian);

  OpenRTM::CdrData toCdrData(const std::vector<std::uint8_t>& octets);

  // The value marshalled as plain CDR from octet 0.
  template <class DataType>
  std::vector<std::uint8_t> marshal(const DataType& value, bool littleEndian)
  {
    cdrMemoryStream cdr;
    cdr.setByteSwapFlag(littleEndian);
    value >>= cdr;
    const auto* begin = static_cast<const std::uint8_t*>(cdr.bufPtr());
    return std::vector<std::uint8_t>(begin, begin + cdr.bufSize());
  }
} // namespace fuzz

#endif // TESTS_FUZZ_FUZZPORTS_H
