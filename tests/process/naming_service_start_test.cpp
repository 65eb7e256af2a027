// The tests' naming service on a port that another process holds without
// answering (a stopped one, say): omniNames cannot listen there, and the
// start gives up instead of waiting for that process's answer for ever.
#include "support/NamingService.h"
#include "support/SilentServer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
  TEST(NamingServiceStart, APortHeldByAServerThatNeverAnswersFailsTheStart)
  {
    SilentServer silent;
    EXPECT_THROW(NamingService{silent.port()}, std::runtime_error);
  }
} // namespace
