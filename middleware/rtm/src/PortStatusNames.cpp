/*
 * Turns port and buffer status codes into static text by using the code as an index into a table.
 */
#include <rtm/BufferStatus.h>
#include <rtm/DataPortStatus.h>

namespace RTC
{
  const char* DataPortStatus::toString(Enum status)
  {
    // The order must match the enumerators: a code added in the middle needs its name at the same
    // place, or the later codes print wrong names.
    static const char* const names[] = {"PORT_OK",         "PORT_ERROR",   "BUFFER_ERROR",
                                        "BUFFER_FULL",     "BUFFER_EMPTY", "BUFFER_TIMEOUT",
                                        "SEND_FULL",       "SEND_TIMEOUT", "RECV_EMPTY",
                                        "RECV_TIMEOUT",    "INVALID_ARGS", "PRECONDITION_NOT_MET",
                                        "CONNECTION_LOST", "UNKNOWN_ERROR"};
    if (status < PORT_OK || status > UNKNOWN_ERROR)
      return "UNKNOWN_ERROR";
    return names[status];
  }

  const char* BufferStatus::toString(Enum status)
  {
    static const char* const names[] = {"BUFFER_OK",           "BUFFER_ERROR",  "BUFFER_FULL",
                                        "BUFFER_EMPTY",        "NOT_SUPPORTED", "TIMEOUT",
                                        "PRECONDITION_NOT_MET"};
    // Checked first, as names has no entry outside this range.
    if (status < BUFFER_OK || status > PRECONDITION_NOT_MET)
      return "UNKNOWN";
    return names[status];
  }
} // namespace RTC
