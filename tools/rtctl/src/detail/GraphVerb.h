#ifndef RTCTL_DETAIL_GRAPHVERB_H
#define RTCTL_DETAIL_GRAPHVERB_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // "dot": the components, ports and connections below a naming path as a
    // Graphviz DOT graph, on stdout or (--png FILE) drawn by Graphviz's dot.
    void dotVerb(const Invocation& invocation, Session& session, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_GRAPHVERB_H
