/*
 * Creates the ORB and its root POA on first use, each behind its own once_flag so that concurrent
 * first calls are harmless. The static pointers are never released here.
 */
#include "support/TestOrb.h"

#include <mutex>

namespace test_support
{
  CORBA::ORB_ptr testOrb()
  {
    static std::once_flag once;
    static CORBA::ORB_ptr orb = CORBA::ORB::_nil();
    std::call_once(once, [] {
      // Large messages so that image-sized data fits inline, as on the hosts.
      const char* argv[] = {"test", "-ORBgiopMaxMsgSize", "268435456", nullptr};
      // Counts the three real arguments, not the closing null.
      int argc = 3;
      orb = CORBA::ORB_init(argc, const_cast<char**>(argv));
    });
    return orb;
  }

  PortableServer::POA_ptr testPOA()
  {
    static std::once_flag once;
    static PortableServer::POA_ptr poa = PortableServer::POA::_nil();
    std::call_once(once, [] {
      CORBA::Object_var obj = testOrb()->resolve_initial_references("RootPOA");
      poa = PortableServer::POA::_narrow(obj);
      // A POA manager starts in the holding state, where requests are queued; without activate()
      // calls to test servants would hang.
      PortableServer::POAManager_var pm = poa->the_POAManager();
      pm->activate();
    });
    return poa;
  }
} // namespace test_support
