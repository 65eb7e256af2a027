#ifndef RTCTL_DETAIL_SDOCALL_H
#define RTCTL_DETAIL_SDOCALL_H

#include "SDOPackage.hh"

#include <string>
#include <utility>

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {

    // The message for an SDO user exception raised by operation on target:
    // "<operation> on <target> failed: InvalidParameter (<description>)".
    std::string describeSdoFailure(const std::string& target, const char* operation,
                                   const char* exceptionName, const char* description);

    // Runs one remote SDO call on target; the SDO user exceptions and system
    // exceptions become a ToolError.
    template <typename Call>
    auto sdoCall(const std::string& target, const char* operation, Call&& call) -> decltype(call())
    {
      const auto fail = [&](const char* name, const char* description) {
        return ToolError::failure(describeSdoFailure(target, operation, name, description));
      };
      try
        {
          return remoteCall(target, operation, std::forward<Call>(call));
        }
      catch (const SDOPackage::InvalidParameter& e)
        {
          throw fail("InvalidParameter", e.description);
        }
      catch (const SDOPackage::NotAvailable& e)
        {
          throw fail("NotAvailable", e.description);
        }
      catch (const SDOPackage::InterfaceNotImplemented& e)
        {
          throw fail("InterfaceNotImplemented", e.description);
        }
      catch (const SDOPackage::InternalError& e)
        {
          throw fail("InternalError", e.description);
        }
    }

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_SDOCALL_H
