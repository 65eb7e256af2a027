#include "detail/PortOrb.h"

namespace RTC
{
  namespace detail
  {
    CORBA::ORB_ptr portOrb()
    {
      // omniORB hands back the ORB already initialised in the process.
      int argc = 0;
      return CORBA::ORB_init(argc, nullptr);
    }

    PortableServer::POA_ptr portRootPoa()
    {
      CORBA::ORB_var orb = portOrb();
      CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
      return PortableServer::POA::_narrow(obj);
    }

    std::string objectToString(CORBA::Object_ptr obj)
    {
      if (CORBA::is_nil(obj))
        return "";
      CORBA::ORB_var orb = portOrb();
      CORBA::String_var ior = orb->object_to_string(obj);
      return ior.in();
    }
  } // namespace detail
} // namespace RTC
