/*
 * Installs a handler through coil::SignalAction, destroys the object and raises the signal, then
 * checks that construction without a valid signal reports failure.
 */
#include <coil/Signal.h>

#include <gtest/gtest.h>

#include <csignal>

namespace
{
  volatile std::sig_atomic_t received = 0;

  void recordSignal(int signum)
  {
    received = signum;
  }

  TEST(SignalAction, InstalledHandlerOutlivesTheObject)
  {
    {
      coil::SignalAction action(recordSignal, SIGUSR1);
      EXPECT_TRUE(action.installed());
    }
    // raise() returns only after the handler has run, so received can be read at once.
    std::raise(SIGUSR1);
    EXPECT_EQ(received, SIGUSR1);
  }

  TEST(SignalAction, InvalidSignalIsReported)
  {
    EXPECT_FALSE(coil::SignalAction(recordSignal, -1).installed());
    EXPECT_FALSE(coil::SignalAction().installed());
  }
} // namespace
