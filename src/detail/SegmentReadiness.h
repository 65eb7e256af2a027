// Bounded wait for the creator of a shared-memory segment to finish
// initialising it. Opening a managed segment waits for that without a time
// limit; a creator that died half-way would hang the reader for ever.
#ifndef USM_DETAIL_SEGMENTREADINESS_H
#define USM_DETAIL_SEGMENTREADINESS_H

#include <chrono>
#include <string>

namespace USM
{
  namespace detail
  {
    enum class SegmentReadiness
    {
      // No segment of that name can be opened: opening it reports why.
      Absent,
      // Initialised (or marked failed by its creator): opening it will not
      // wait.
      Settled,
      // Still uninitialised when the bound ran out.
      StillInitialising
    };

    SegmentReadiness awaitSegmentInitialised(const std::string& name,
                                             std::chrono::milliseconds bound);
  } // namespace detail
} // namespace USM

#endif // USM_DETAIL_SEGMENTREADINESS_H
