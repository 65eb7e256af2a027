// Result codes of the data port buffers.
#ifndef RTM_BUFFERSTATUS_H
#define RTM_BUFFERSTATUS_H

namespace RTC
{
  struct BufferStatus
  {
    enum Enum
    {
      BUFFER_OK = 0,
      BUFFER_ERROR,
      BUFFER_FULL,
      BUFFER_EMPTY,
      NOT_SUPPORTED,
      TIMEOUT,
      PRECONDITION_NOT_MET
    };

    // The enumerator's name, "UNKNOWN" for a value outside the enum.
    static const char* toString(Enum status);
  };
} // namespace RTC

#endif // RTM_BUFFERSTATUS_H
