#ifndef RTCTL_DETAIL_TOOLERROR_H
#define RTCTL_DETAIL_TOOLERROR_H

#include <stdexcept>
#include <string>

#include "rtctl/ExitStatus.h"

namespace rtctl
{
  namespace detail
  {

    // Ends the current verb: the message goes to stderr and the process exits
    // with the status. Thrown where a verb cannot go on; the remote-call
    // wrappers turn CORBA failures into it.
    class ToolError : public std::runtime_error
    {
    public:
      static ToolError failure(const std::string& message) { return {message, exitFailure}; }
      static ToolError usage(const std::string& message) { return {message, exitUsage}; }
      static ToolError interrupted(const std::string& message)
      {
        return {message, exitInterrupted};
      }

      int exitStatus() const { return m_exitStatus; }

    private:
      ToolError(const std::string& message, int status)
        : std::runtime_error(message), m_exitStatus(status)
      {
      }

      int m_exitStatus;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_TOOLERROR_H
