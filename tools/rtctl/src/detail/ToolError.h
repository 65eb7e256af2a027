#pragma once

#include <stdexcept>
#include <string>

#include "rtctl/Tool.h"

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
      static ToolError failure(const std::string& message) { return {message, kExitFailure}; }
      static ToolError usage(const std::string& message) { return {message, kExitUsage}; }
      static ToolError interrupted(const std::string& message)
      {
        return {message, kExitInterrupted};
      }

      int exitStatus() const { return exitStatus_; }

    private:
      ToolError(const std::string& message, int status)
        : std::runtime_error(message), exitStatus_(status)
      {
      }

      int exitStatus_;
    };

  } // namespace detail
} // namespace rtctl
