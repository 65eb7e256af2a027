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

    // A port servant's life in the root POA: once activated, the POA holds
    // the only counted reference, so the servant lives until deactivate()
    // and the end of any call in progress on it.
    class RootPoaActivation
    {
    public:
      // Activates servant, taking over the reference its construction
      // gave; returns a new object reference. When a CORBA exception
      // passes, the servant has been released.
      CORBA::Object_ptr activate(PortableServer::ServantBase* servant);
      // Removes the object from the POA; later calls on its reference get
      // OBJECT_NOT_EXIST. The POA may delete the servant (and this object
      // with it) before this returns. A failure is logged naming `what`.
      void deactivate(const char* what);

    private:
      PortableServer::POA_var m_poa;
      PortableServer::ObjectId_var m_id;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_PORTORB_H
