// The product's own classification of CORBA failures and text of a caught
// exception, which behave the same on any middleware.
#include <corba_support/CaughtException.h>
#include <corba_support/PeerFailure.h>

#include "support/FailureCases.h"

#include <gtest/gtest.h>

namespace
{
  TEST(ProductPeerFailure, TellsAGonePeerFromABusyOneAndFromAFailedCall)
  {
    failure_cases::expectClassified<corba_support::PeerFailure>(corba_support::classifyFailure);
  }

  TEST(ProductCaughtException, NamesWhatWasThrownWhateverItsType)
  {
    failure_cases::expectNamed(corba_support::caughtExceptionText);
  }
} // namespace
