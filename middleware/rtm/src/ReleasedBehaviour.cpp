/*
 * Tells whether a behaviour is named in the comma-separated environment variable RTM_AS_RELEASED.
 */
#include "detail/ReleasedBehaviour.h"

#include <coil/stringutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    bool behavesAsReleased(const char* behaviour)
    {
      // Read once, at the first call; later changes to the environment have no effect.
      static const std::vector<std::string> named = [] {
        const char* value = std::getenv("RTM_AS_RELEASED");
        return coil::split(value != nullptr ? value : "", ",", true);
      }();
      return std::find(named.begin(), named.end(), behaviour) != named.end();
    }
  } // namespace detail
} // namespace RTC
