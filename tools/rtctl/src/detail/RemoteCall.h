#ifndef RTCTL_DETAIL_REMOTECALL_H
#define RTCTL_DETAIL_REMOTECALL_H

#include <omniORB4/CORBA.h>

#include <string>
#include <utility>

#include "detail/ToolError.h"

namespace rtctl
{
  namespace detail
  {

    // Whether a system exception means the target could not be reached at all
    // (gone or not answering, as corba_support::classifyFailure tells), as opposed to a
    // call that reached it and failed.
    bool isCommunicationFailure(const CORBA::SystemException& failure);

    // The message for a system exception raised by operation on target:
    // "cannot reach <target>: TRANSIENT" or "<operation> on <target> failed: BAD_PARAM".
    std::string describeFailure(const std::string& target, const char* operation,
                                const CORBA::SystemException& failure);

    // Runs one remote call on target; a system exception becomes a ToolError.
    template <typename Call>
    auto remoteCall(const std::string& target, const char* operation, Call&& call)
      -> decltype(call())
    {
      try
        {
          return std::forward<Call>(call)();
        }
      catch (const CORBA::SystemException& failure)
        {
          throw ToolError::failure(describeFailure(target, operation, failure));
        }
    }

    // Whether the object answers at all: false when it reports that it no
    // longer exists or cannot be reached (a stale name).
    bool answers(CORBA::Object_ptr object);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_REMOTECALL_H
