/*
 * Sets omniORB's client call timeout on the one reference passed in, not process-wide.
 */
#include <corba_support/NamingCallBound.h>

namespace corba_support
{
  CORBA::Object_ptr boundNamingCalls(CORBA::Object_ptr obj)
  {
    if (!CORBA::is_nil(obj))
      omniORB::setClientCallTimeout(obj, namingCallTimeoutMs);
    return obj;
  }
} // namespace corba_support
