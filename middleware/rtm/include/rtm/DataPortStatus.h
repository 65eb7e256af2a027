// Local result codes of the data port layer: connectors, publishers,
// consumers and the per-connection status of InPort/OutPort. Distinct from
// the wire enum OpenRTM::PortStatus and from BufferStatus.
#ifndef RTM_DATAPORTSTATUS_H
#define RTM_DATAPORTSTATUS_H

#include <vector>

namespace RTC
{
  struct DataPortStatus
  {
    enum Enum
    {
      PORT_OK = 0,
      PORT_ERROR,
      BUFFER_ERROR,
      BUFFER_FULL,
      BUFFER_EMPTY,
      BUFFER_TIMEOUT,
      SEND_FULL,
      SEND_TIMEOUT,
      RECV_EMPTY,
      RECV_TIMEOUT,
      INVALID_ARGS,
      PRECONDITION_NOT_MET,
      CONNECTION_LOST,
      UNKNOWN_ERROR
    };

    // The enumerator's name, "UNKNOWN_ERROR" for a value outside the enum.
    static const char* toString(Enum status);
  };

  typedef std::vector<DataPortStatus::Enum> DataPortStatusList;
} // namespace RTC

#endif // RTM_DATAPORTSTATUS_H
