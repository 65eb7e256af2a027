/*
 * Translates buffer result codes into the status a data port reports, once for the OpenRTM enum
 * and once for the DataPortStatus enum. Both functions are stateless switches, and they differ in
 * how they treat the codes that have no direct counterpart.
 */
#include "detail/BufferResults.h"

namespace RTC
{
  namespace detail
  {
    OpenRTM::PortStatus toPortStatus(BufferStatus::Enum status)
    {
      switch (status)
        {
        case BufferStatus::BUFFER_OK:
          return OpenRTM::PORT_OK;
        case BufferStatus::BUFFER_FULL:
          return OpenRTM::BUFFER_FULL;
        case BufferStatus::TIMEOUT:
          return OpenRTM::BUFFER_TIMEOUT;
        case BufferStatus::BUFFER_EMPTY:
          return OpenRTM::BUFFER_EMPTY;
        case BufferStatus::BUFFER_ERROR:
        case BufferStatus::PRECONDITION_NOT_MET:
          return OpenRTM::PORT_ERROR;
        default:
          return OpenRTM::UNKNOWN_ERROR;
        }
    }

    DataPortStatus::Enum toDataPortStatus(BufferStatus::Enum status)
    {
      switch (status)
        {
        case BufferStatus::BUFFER_OK:
          return DataPortStatus::PORT_OK;
        case BufferStatus::BUFFER_FULL:
          return DataPortStatus::BUFFER_FULL;
        case BufferStatus::BUFFER_EMPTY:
          return DataPortStatus::BUFFER_EMPTY;
        case BufferStatus::TIMEOUT:
          return DataPortStatus::BUFFER_TIMEOUT;
        // BUFFER_ERROR and PRECONDITION_NOT_MET land here too, so an unlisted code cannot be told
        // apart from them, unlike in toPortStatus.
        default:
          return DataPortStatus::PORT_ERROR;
        }
    }
  } // namespace detail
} // namespace RTC
