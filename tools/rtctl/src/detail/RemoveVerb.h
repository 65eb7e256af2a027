#ifndef RTCTL_DETAIL_REMOVEVERB_H
#define RTCTL_DETAIL_REMOVEVERB_H

#include <ostream>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // "rm": unbinds names whose objects are gone and naming contexts that are
    // empty; a live object or a context with entries is refused.
    void removeVerb(const Invocation& invocation, Session& session, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_REMOVEVERB_H
