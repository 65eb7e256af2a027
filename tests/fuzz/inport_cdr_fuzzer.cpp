// Arbitrary octets put into an InPort's InPortCdr object, as a sender on
// the wire would put them, and read by the port in the reading thread.
//
// Input: one selector byte (bit 0: RTC::Timed_cvMat instead of
// RTC::TimedLong, bit 1: the connection's byte order is big-endian), then
// the CdrData octets.
//
// put may only answer PORT_OK or PORT_ERROR (the default buffer overwrites
// when full); what put accepts, read() must decode, and what it refuses
// must never reach the buffer.
#include "FuzzInput.h"
#include "FuzzPorts.h"

#include <rtm/InPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include "Timed_cvMat.hh"

#include <memory>

namespace
{
  template <class DataType>
  struct ReceivingPort
  {
    explicit ReceivingPort(const char* name) : port(name, value)
    {
      little = fuzz::connectInPort(port, "little");
      big = fuzz::connectInPort(port, "big");
    }

    OpenRTM::InPortCdr_ptr provider(bool bigEndian) { return bigEndian ? big.in() : little.in(); }

    DataType value = DataType();
    RTC::InPort<DataType> port;
    OpenRTM::InPortCdr_var little;
    OpenRTM::InPortCdr_var big;
  };

  template <class DataType>
  ReceivingPort<DataType>& receivingPort(const char* name)
  {
    fuzz::initLoopbackOrb();
    // Lives as long as the process: its servants stay in the ORB.
    static ReceivingPort<DataType>* port = new ReceivingPort<DataType>(name);
    return *port;
  }

  std::uint32_t readULong(const std::vector<std::uint8_t>& octets, std::size_t at, bool bigEndian)
  {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      {
        const std::size_t shift = bigEndian ? 8 * (3 - i) : 8 * i;
        value |= static_cast<std::uint32_t>(octets[at + i]) << shift;
      }
    return value;
  }

  // put, then what the port must show for the answer; true when accepted.
  template <class DataType>
  bool putAndRead(ReceivingPort<DataType>& receiver, const std::vector<std::uint8_t>& octets,
                  bool bigEndian)
  {
    const OpenRTM::PortStatus status = receiver.provider(bigEndian)->put(fuzz::toCdrData(octets));
    FUZZ_CHECK(status == OpenRTM::PORT_OK || status == OpenRTM::PORT_ERROR);
    if (status != OpenRTM::PORT_OK)
      {
        FUZZ_CHECK(!receiver.port.isNew());
        return false;
      }
    FUZZ_CHECK(receiver.port.isNew());
    FUZZ_CHECK(receiver.port.read());
    FUZZ_CHECK(!receiver.port.isNew());
    return true;
  }

  // Three longs from octet 0: tm.sec, tm.nsec, data; anything after them
  // is ignored.
  void checkTimedLong(const std::vector<std::uint8_t>& octets, bool bigEndian)
  {
    auto& receiver = receivingPort<RTC::TimedLong>("timed_long");
    const bool accepted = putAndRead(receiver, octets, bigEndian);
    FUZZ_CHECK(accepted == (octets.size() >= 12));
    if (!accepted)
      return;
    FUZZ_CHECK(receiver.value.tm.sec == readULong(octets, 0, bigEndian));
    FUZZ_CHECK(receiver.value.tm.nsec == readULong(octets, 4, bigEndian));
    FUZZ_CHECK(static_cast<std::uint32_t>(receiver.value.data) == readULong(octets, 8, bigEndian));
  }

  // A decoded image cannot hold more than the octets that carried it.
  void checkImage(const std::vector<std::uint8_t>& octets, bool bigEndian)
  {
    auto& receiver = receivingPort<RTC::Timed_cvMat>("image");
    if (putAndRead(receiver, octets, bigEndian))
      FUZZ_CHECK(fuzz::marshal(receiver.value, !bigEndian).size() <= octets.size());
  }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::FuzzInput input(data, size);
  const std::uint8_t selector = input.take<std::uint8_t>();
  const bool image = (selector & 1) != 0;
  const bool bigEndian = (selector & 2) != 0;
  const std::vector<std::uint8_t> octets = input.takeRest();
  if (image)
    checkImage(octets, bigEndian);
  else
    checkTimedLong(octets, bigEndian);
  return 0;
}
