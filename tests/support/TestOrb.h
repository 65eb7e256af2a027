// The test side's ORB: one per test process, created on first use and kept
// for the life of the process. Not for test processes that run an
// RTC::Manager of their own (the manager owns and destroys the ORB there).
#ifndef TEST_SUPPORT_TESTORB_H
#define TEST_SUPPORT_TESTORB_H

#include <omniORB4/CORBA.h>

namespace test_support
{
  // Borrowed: do not release.
  CORBA::ORB_ptr testOrb();
  // The RootPOA with its POA manager active, for servants the test serves
  // itself. Borrowed.
  PortableServer::POA_ptr testPOA();
} // namespace test_support

using test_support::testOrb;
using test_support::testPOA;

#endif
