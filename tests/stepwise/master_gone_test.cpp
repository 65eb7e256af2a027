// A master that goes away after it was found is not searched for again:
// every later report fails with the CORBA system exception of the call.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  using namespace stepwise_test;

  StepwiseProcess* const process = StepwiseProcess::install();

  TEST(MasterGone, EveryReportAfterTheMasterHasGoneRaises)
  {
    process->clearNaming();
    RemoteStepwiseSide master(process->orb(), process->poa(), masterProperties);
    RTC::LightweightRTObject_var masterRef = master.component.ref();
    process->naming().bindByString("host.host_cxt/master0.rtc", masterRef);
    NamedComponent reporter("host.host_cxt/reporter0.rtc");

    stepwise::notifyNoData(reporter);
    ASSERT_EQ(1u, master.service->notifications().size());

    // The master's process ends; another master takes its place.
    master.service.deactivate();
    process->naming().unbind("host.host_cxt/master0.rtc");
    RemoteStepwiseSide successor(process->orb(), process->poa(), masterProperties);
    RTC::LightweightRTObject_var successorRef = successor.component.ref();
    process->naming().bindByString("host.host_cxt/master1.rtc", successorRef);

    EXPECT_THROW(stepwise::notifyNoData(reporter), CORBA::SystemException);
    EXPECT_THROW(stepwise::notifyNoData(reporter), CORBA::SystemException);
    EXPECT_TRUE(successor.service->notifications().empty());
    EXPECT_EQ(0, successor.component->ownedQueries.load());
  }
} // namespace
