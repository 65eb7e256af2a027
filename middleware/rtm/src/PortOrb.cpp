/*
 * Gives port servants a home in the process-wide ORB. RootPoaActivation enters a servant in the
 * root POA and keeps the POA and the object id, which deactivate() needs later to take it out
 * again.
 */
#include "detail/PortOrb.h"

#include <rtm/SystemLogger.h>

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
      // A nil reference gives an empty string instead of a stringified nil.
      if (CORBA::is_nil(obj))
        return "";
      CORBA::ORB_var orb = portOrb();
      CORBA::String_var ior = orb->object_to_string(obj);
      return ior.in();
    }

    CORBA::Object_ptr RootPoaActivation::activate(PortableServer::ServantBase* servant)
    {
      try
        {
          m_poa = portRootPoa();
          m_id = m_poa->activate_object(servant);
          CORBA::Object_ptr obj = m_poa->id_to_reference(m_id.in());
          // The POA holds its own reference after activation, so dropping the creator's leaves the
          // servant's life to the POA. On failure the handler gives up the creator's reference as
          // well.
          servant->_remove_ref();
          return obj;
        }
      catch (const CORBA::Exception&)
        {
          servant->_remove_ref();
          throw;
        }
    }

    void RootPoaActivation::deactivate(const char* what)
    {
      // Nothing of this object is used once deactivate_object is called.
      PortableServer::POA_var poa = m_poa;
      PortableServer::ObjectId id = m_id.in();
      try
        {
          poa->deactivate_object(id);
        }
      catch (const CORBA::Exception& e)
        {
          Logger rtclog(what);
          RTC_ERROR(("an %s object could not be deactivated (%s)", what, e._name()));
        }
    }
  } // namespace detail
} // namespace RTC
