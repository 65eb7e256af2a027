/*
 * Gives a CDR stream the ISO 8859-1 converter for char and string data, looked up for GIOP 1.2;
 * without an initialised ORB the lookup fails and throws.
 */
#include "detail/DataStreamCodeSet.h"

#include <omniORB4/codeSets.h>

#include <stdexcept>

namespace rtctl
{
  namespace detail
  {
    void useLatin1(cdrStream& stream)
    {
      GIOP::Version version;
      version.major = 1;
      version.minor = 2;
      omni::omniCodeSet::TCS_C* latin1 =
        omni::omniCodeSet::getTCS_C(omni::omniCodeSet::ID_8859_1, version);
      if (!latin1)
        throw std::logic_error("no ISO 8859-1 code set: the ORB is not initialised");
      stream.TCS_C(latin1);
    }
  } // namespace detail
} // namespace rtctl
