// The process's ORB and root POA as the port layer reaches them. Ports are
// created by component code that has no ORB at hand; they use the ORB the
// process initialised (the manager's, or a test's).
#ifndef RTM_DETAIL_PORTORB_H
#define RTM_DETAIL_PORTORB_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC
{
  namespace detail
  {
    // New references. The ORB is initialised with no arguments if the
    // process has none yet.
    CORBA::ORB_ptr portOrb();
    PortableServer::POA_ptr portRootPoa();

    // The stringified reference; "" for a nil one.
    std::string objectToString(CORBA::Object_ptr obj);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_PORTORB_H
