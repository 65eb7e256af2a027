// The base every middleware header builds on: the ORB, the generated
// middleware types and interfaces, and RTC::Properties.
#ifndef RTM_RTC_H
#define RTM_RTC_H

#include <omniORB4/CORBA.h>

#include <coil/Properties.h>
#include <rtm/idl/OpenRTMSkel.h>

// The exception specification of a servant operation: CORBA::SystemException
// and the user exceptions of the operation's raises clause. Before C++17 the
// middleware's servant classes declare their IDL operations with it, so
// that an override in a component or context of one's own must repeat it,
// literally, as it must on OpenRTM-aist 1.1's own headers. C++17 removed
// dynamic exception specifications: there (and in the middleware's own
// sources) it expands to nothing.
#if __cplusplus < 201703L
#define RTM_THROWS(...) throw(__VA_ARGS__)
#else
#define RTM_THROWS(...)
#endif

// Marks the module-init function of a component library; symbols are
// exported by default on Linux, so it expands to nothing.
#ifndef DLL_EXPORT
#define DLL_EXPORT
#endif

namespace RTC
{
  typedef coil::Properties Properties;
}

#endif // RTM_RTC_H
