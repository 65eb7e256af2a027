#include "detail/SegmentReadiness.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstdint>
#include <optional>
#include <thread>

namespace USM
{
  namespace detail
  {
    namespace
    {
      namespace bip = boost::interprocess;

      // A managed segment keeps its initialisation state in its first 32-bit
      // word: 0 uninitialised, 1 being initialised, 2 initialised, 3 failed.
      // A size below one word means the creator has not sized it yet (0) or
      // gave up (1).
      const std::uint32_t firstSettledState = 2;

      bool settled(const bip::shared_memory_object& segment)
      {
        bip::offset_t size = 0;
        if (!segment.get_size(size) || size == 0)
          return false;
        if (size < static_cast<bip::offset_t>(sizeof(std::uint32_t)))
          return true;
        bip::mapped_region head(segment, bip::read_only, 0, sizeof(std::uint32_t));
        const auto* state = static_cast<const std::uint32_t*>(head.get_address());
        return __atomic_load_n(state, __ATOMIC_ACQUIRE) >= firstSettledState;
      }
    } // namespace

    SegmentReadiness awaitSegmentInitialised(const std::string& name,
                                             std::chrono::milliseconds bound)
    {
#ifdef _WIN32
      // Not probed for named file mappings: opening one waits inside
      // Boost.Interprocess, without a bound.
      return SegmentReadiness::Settled;
#else
      std::optional<bip::shared_memory_object> segment;
      try
        {
          segment.emplace(bip::open_only, name.c_str(), bip::read_only);
        }
      catch (const bip::interprocess_exception&)
        {
          return SegmentReadiness::Absent;
        }
      const auto deadline = std::chrono::steady_clock::now() + bound;
      while (!settled(*segment))
        {
          if (std::chrono::steady_clock::now() >= deadline)
            return SegmentReadiness::StillInitialising;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      return SegmentReadiness::Settled;
#endif
    }
  } // namespace detail
} // namespace USM
