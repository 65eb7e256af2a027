// The bound of the product's requests on a naming service: a naming service
// that accepts connections but never answers costs a caller this long and
// then raises the ORB's TIMEOUT (or TRANSIENT), instead of holding it for
// good. The middleware's naming client may bound its own requests or not,
// so the product bounds every reference it walks through itself.
#ifndef CORBA_SUPPORT_NAMINGCALLBOUND_H
#define CORBA_SUPPORT_NAMINGCALLBOUND_H

#include <omniORB4/CORBA.h>

namespace corba_support
{
  // The bound of one request on a naming service, in milliseconds.
  const CORBA::ULong namingCallTimeoutMs = 3000;

  // Gives `obj` (a naming context, an iterator, any reference a naming
  // service handed out) the naming call bound; nil is left alone. Returns
  // `obj`, still owned by the caller.
  CORBA::Object_ptr boundNamingCalls(CORBA::Object_ptr obj);
} // namespace corba_support

#endif // CORBA_SUPPORT_NAMINGCALLBOUND_H
