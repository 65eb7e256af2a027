#ifndef RTCTL_DETAIL_STEPVERBS_H
#define RTCTL_DETAIL_STEPVERBS_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // Runs a "step" invocation (its operands are the arguments after "step"):
    // results go to out, progress to err. Throws ToolError when it fails.
    void runStepVerb(const Invocation& invocation, Session& session, std::ostream& out,
                     std::ostream& err);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_STEPVERBS_H
