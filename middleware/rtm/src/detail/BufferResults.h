// What a buffer's answer means to a port and to its peer.
#ifndef RTM_DETAIL_BUFFERRESULTS_H
#define RTM_DETAIL_BUFFERRESULTS_H

#include <rtm/BufferStatus.h>
#include <rtm/DataPortStatus.h>
#include <rtm/idl/DataPortSkel.h>

namespace RTC
{
  namespace detail
  {
    // The answer a provider gives its peer: PORT_OK, BUFFER_FULL,
    // BUFFER_EMPTY, BUFFER_TIMEOUT, PORT_ERROR (a buffer error or a
    // precondition) or UNKNOWN_ERROR.
    OpenRTM::PortStatus toPortStatus(BufferStatus::Enum status);

    // The status a connector reports to its port: PORT_OK, BUFFER_FULL,
    // BUFFER_EMPTY, BUFFER_TIMEOUT, else PORT_ERROR.
    DataPortStatus::Enum toDataPortStatus(BufferStatus::Enum status);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_BUFFERRESULTS_H
