#ifndef RTCTL_DETAIL_MANAGERVERBS_H
#define RTCTL_DETAIL_MANAGERVERBS_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // Runs a "mgr" invocation (operands: ACTION PATH ARGUMENT...): results go
    // to out. Throws ToolError when it fails.
    void runManagerVerb(const Invocation& invocation, Session& session, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_MANAGERVERBS_H
