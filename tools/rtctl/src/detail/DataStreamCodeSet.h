// The code set of chars in a data stream, which carries none of its own.
#ifndef RTCTL_DETAIL_DATA_STREAM_CODE_SET_H
#define RTCTL_DETAIL_DATA_STREAM_CODE_SET_H

#include <omniORB4/CORBA.h>

namespace rtctl
{
  namespace detail
  {
    // Chars travel as ISO 8859-1 octets, as in a GIOP 1.2 message with
    // native code sets. Throws std::logic_error before the ORB has started,
    // which registers the code sets.
    void useLatin1(cdrStream& stream);
  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_DATA_STREAM_CODE_SET_H
