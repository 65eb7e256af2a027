// A TCP port on 127.0.0.1 that is free at the moment of the call.
#ifndef TEST_SUPPORT_FREEPORT_H
#define TEST_SUPPORT_FREEPORT_H

namespace test_support
{
  // Asks the kernel for an ephemeral port on 127.0.0.1 and releases it.
  // Another process may take it before the caller binds it; callers that
  // start a server retry with a new port when the server fails to bind.
  int freeLoopbackPort();
} // namespace test_support

using test_support::freeLoopbackPort;

#endif
