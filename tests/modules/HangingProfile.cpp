// A module file on which rtcprof never ends: loading it appends the
// loading process's pid to the file $HANGING_MODULE_LOG and then blocks
// for ever. Without that variable it does nothing.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace
{
  struct HangOnLoad
  {
    HangOnLoad()
    {
      const char* log = std::getenv("HANGING_MODULE_LOG");
      if (log == nullptr)
        return;
      std::ofstream(log, std::ios::app) << ::getpid() << std::endl;
      for (;;)
        ::pause();
    }
  } hangOnLoad;
} // namespace
