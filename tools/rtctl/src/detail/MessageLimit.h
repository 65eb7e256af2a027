#ifndef RTCTL_DETAIL_MESSAGELIMIT_H
#define RTCTL_DETAIL_MESSAGELIMIT_H

#include <string>

#include "tools/Result.h"

namespace rtctl
{
  namespace detail
  {

    // The environment variable that sets rtctl's ORB message limit in bytes.
    constexpr const char* messageLimitVariable = "RTCTL_MAX_MESSAGE_SIZE";
    // The limit without it: the 256 MiB the components' ORBs use, so that a
    // port profile carrying a large last sample still fits.
    constexpr unsigned long defaultMessageLimit = 256ul * 1024 * 1024;

    // The limit for this run; a failure naming the variable's value when it is
    // not a whole number of bytes of at least 8192.
    tools::Result<unsigned long> messageLimit();

    // "the reply exceeds rtctl's message limit of N bytes; RTCTL_MAX_MESSAGE_SIZE raises it"
    std::string messageLimitHint();

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_MESSAGELIMIT_H
