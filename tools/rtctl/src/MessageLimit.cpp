#include "detail/MessageLimit.h"

#include <cstdlib>

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // omniORB refuses smaller limits than this.
      constexpr unsigned long smallestMessageLimit = 8192;

    } // namespace

    tools::Result<unsigned long> messageLimit()
    {
      const char* configured = std::getenv(messageLimitVariable);
      if (!configured || !*configured)
        return tools::Result<unsigned long>::success(defaultMessageLimit);
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(configured, &end, 10);
      if (*configured == '-' || *end != '\0' || bytes < smallestMessageLimit ||
          bytes > 0xffffffffull)
        return tools::Result<unsigned long>::failure(
          std::string(messageLimitVariable) + ": '" + configured +
          "' is not a number of bytes from 8192 to 4294967295");
      return tools::Result<unsigned long>::success(static_cast<unsigned long>(bytes));
    }

    std::string messageLimitHint()
    {
      const tools::Result<unsigned long> limit = messageLimit();
      const unsigned long bytes = limit.ok() ? limit.value() : defaultMessageLimit;
      return "the message exceeds rtctl's message limit of " + std::to_string(bytes) + " bytes; " +
             messageLimitVariable + " raises it";
    }

  } // namespace detail
} // namespace rtctl
