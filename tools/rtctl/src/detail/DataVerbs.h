#ifndef RTCTL_DETAIL_DATAVERBS_H
#define RTCTL_DETAIL_DATAVERBS_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // "hz": rate, jitter, latency and bandwidth of a port's data, once a
    // second, until --count reports or Ctrl-C.
    void rateVerb(const Invocation& invocation, Session& session, std::ostream& out);
    // "echo": each datum of a port, until --count data or Ctrl-C.
    void echoVerb(const Invocation& invocation, Session& session, std::ostream& out);
    // "inject": one datum into an InPort.
    void injectVerb(const Invocation& invocation, Session& session, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_DATAVERBS_H
