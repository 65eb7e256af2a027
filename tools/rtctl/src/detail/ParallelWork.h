// Work on a list of items shared by a few threads, for lists whose items
// each wait on a remote peer: one that does not answer holds its thread,
// not the others.
#ifndef RTCTL_DETAIL_PARALLELWORK_H
#define RTCTL_DETAIL_PARALLELWORK_H

#include <cstddef>
#include <functional>

namespace rtctl
{
  namespace detail
  {
    // Runs `work` once for each item 0 .. items-1, on up to `threads`
    // threads (each an omniORB thread too); returns when every item is done.
    // When no thread can be started, the calling thread does the work.
    // `work` must not throw.
    void runInParallel(std::size_t items, std::size_t threads,
                       const std::function<void(std::size_t)>& work);
  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_PARALLELWORK_H
