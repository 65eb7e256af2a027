/*
 * Words the message for a failed call from the exception's name and its optional description.
 */
#include "detail/SdoCall.h"

namespace rtctl
{
  namespace detail
  {

    std::string describeSdoFailure(const std::string& target, const char* operation,
                                   const char* exceptionName, const char* description)
    {
      std::string message = std::string(operation) + " on " + target + " failed: " + exceptionName;
      // A null or empty description leaves out the parentheses.
      if (description && *description)
        message += std::string(" (") + description + ")";
      return message;
    }

  } // namespace detail
} // namespace rtctl
