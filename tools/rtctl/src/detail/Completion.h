// Completion of naming paths for the shell: the names in the naming tree
// that continue what has been typed of a path.
#ifndef RTCTL_DETAIL_COMPLETION_H
#define RTCTL_DETAIL_COMPLETION_H

#include <chrono>
#include <ostream>
#include <string>

#include "detail/Session.h"

namespace rtctl
{
  namespace detail
  {
    // How long a completion may wait for the naming service in all: one that
    // does not answer costs the shell this much at most.
    constexpr std::chrono::milliseconds completionBound{1000};

    // Prints, one a line, every path that continues `typed` by one entry of
    // the naming context `typed` ends in (up to its last '/'): a context
    // with a '/' after it, any other object without. A path of a port, or
    // the name server part of an absolute path, has no completion. All
    // remote calls together end within completionBound.
    void completePath(Session& session, const std::string& typed, std::ostream& out);
  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_COMPLETION_H
