// The interface of a data port buffer holding values of DataType.
#ifndef RTM_BUFFERBASE_H
#define RTM_BUFFERBASE_H

#include <coil/Properties.h>
#include <rtm/BufferStatus.h>

#include <cstddef>

namespace RTC
{
  template <class DataType>
  class BufferBase
  {
  public:
    typedef BufferStatus::Enum ReturnCode;

    virtual ~BufferBase() {}

    // Applies the settings of a "buffer" node: "length",
    // "write.full_policy", "write.timeout", "read.empty_policy",
    // "read.timeout". Keys that are missing or invalid leave the current
    // setting unchanged.
    virtual void init(const coil::Properties& prop) = 0;

    virtual size_t length() const = 0;
    // Resizes and empties the buffer; BUFFER_ERROR for 0.
    virtual ReturnCode length(size_t n) = 0;
    // Drops every entry and forgets what was written.
    virtual ReturnCode reset() = 0;

    // sec < 0: the configured write time-out; otherwise at most sec
    // seconds and nsec nanoseconds (only the "block" full policy waits).
    virtual ReturnCode write(const DataType& value, long sec = -1, long nsec = 0) = 0;
    // The same time-out rule with the read time-out and empty policy.
    virtual ReturnCode read(DataType& value, long sec = -1, long nsec = 0) = 0;

    // Unread entries.
    virtual size_t readable() const = 0;
    // Free slots.
    virtual size_t writable() const = 0;
    virtual bool full() const = 0;
    virtual bool empty() const = 0;
  };
} // namespace RTC

#endif // RTM_BUFFERBASE_H
