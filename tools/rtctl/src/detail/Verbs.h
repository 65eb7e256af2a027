#ifndef RTCTL_DETAIL_VERBS_H
#define RTCTL_DETAIL_VERBS_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // Runs the verb of a parsed invocation: results go to out, progress to
    // err. Throws ToolError when it fails.
    void runVerb(const Invocation& invocation, Session& session, std::ostream& out,
                 std::ostream& err);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_VERBS_H
