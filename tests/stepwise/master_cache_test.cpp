// Reporting to a master once one has been found: two masters are
// registered before the first search, and the one found last stays the
// master for the rest of the process.
#include "StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  StepwiseProcess* const process = StepwiseProcess::install();

  // The two masters and what the first search made of them. Built by
  // whichever test runs first, identically; kept until the process ends.
  struct Discovery
  {
    RemoteStepwiseSide* firstListed = nullptr;
    RemoteStepwiseSide* lastListed = nullptr;
    RTC::StepwiseExecutionContextService_ptr master = RTC::StepwiseExecutionContextService::_nil();
  };

  const Discovery& discovery()
  {
    static const Discovery* found = [] {
      process->clearNaming();
      auto* one = new RemoteStepwiseSide(process->orb(), process->poa(), masterProperties);
      auto* two = new RemoteStepwiseSide(process->orb(), process->poa(), masterProperties);
      RTC::LightweightRTObject_var oneRef = one->component.ref();
      RTC::LightweightRTObject_var twoRef = two->component.ref();
      process->naming().bindByString("one.host_cxt/master0.rtc", oneRef);
      process->naming().bindByString("two.host_cxt/master0.rtc", twoRef);

      auto* result = new Discovery;
      const std::vector<std::string> order = USM::listComponentNames();
      const bool oneFirst = order.at(0) == "one.host_cxt/master0.rtc";
      result->firstListed = oneFirst ? one : two;
      result->lastListed = oneFirst ? two : one;
      result->master = USM::getMasterService();
      process->beforeShutdown([one, two, result] {
        delete one;
        delete two;
        delete result;
      });
      return result;
    }();
    return *found;
  }

  std::size_t received(const RemoteStepwiseSide* side)
  {
    return side->service->notifications().size();
  }

  TEST(MasterCache, TheMasterListedLastIsTakenAndKeptWithoutFurtherCalls)
  {
    const Discovery& d = discovery();
    ASSERT_FALSE(CORBA::is_nil(d.master));
    RTC::StepwiseExecutionContextService_var last = d.lastListed->service.ref();
    EXPECT_TRUE(d.master->_is_equivalent(last));

    const int firstQueries = d.firstListed->component->ownedQueries;
    const int lastQueries = d.lastListed->component->ownedQueries;
    EXPECT_EQ(d.master, USM::getMasterService());
    EXPECT_EQ(firstQueries, d.firstListed->component->ownedQueries.load());
    EXPECT_EQ(lastQueries, d.lastListed->component->ownedQueries.load());
  }

  TEST(MasterCache, AMasterRegisteredLaterDoesNotReplaceIt)
  {
    const Discovery& d = discovery();
    RemoteStepwiseSide later(process->orb(), process->poa(), masterProperties);
    RTC::LightweightRTObject_var laterRef = later.component.ref();
    process->naming().bindByString("later.host_cxt/master0.rtc", laterRef);
    const std::size_t before = received(d.lastListed);

    NamedComponent reporter("host.host_cxt/reporter0.rtc");
    USM::notifyNoData(reporter);
    process->naming().unbind("later.host_cxt/master0.rtc");

    EXPECT_EQ(before + 1, received(d.lastListed));
    EXPECT_TRUE(later.service->notifications().empty());
    EXPECT_EQ(0, later.component->ownedQueries.load());
  }

  TEST(MasterCache, TheOneNamingNameReachesTheMasterUnchanged)
  {
    const Discovery& d = discovery();
    const std::size_t firstBefore = received(d.firstListed);
    for (const char* name : {"host.host_cxt/frame_view0.rtc", "odd%s%d name"})
      {
        SCOPED_TRACE(name);
        NamedComponent reporter(name);
        LogMark mark;
        USM::notifyNoData(reporter);
        EXPECT_EQ(name, d.lastListed->service->notifications().back());
        EXPECT_TRUE(mark.messages("StepwiseUtility").empty());
      }
    EXPECT_EQ(firstBefore, received(d.firstListed));
  }

  TEST(MasterCache, AComponentWithoutExactlyOneNamingNameIsReportedAndNothingIsSent)
  {
    const Discovery& d = discovery();
    struct Row
    {
      const char* namingNames;
      const char* message;
    };
    const std::vector<Row> rows = {
      {"", "NamingNames[0]"},
      {"h.host_cxt/a.rtc,h.host_cxt/b%s.rtc", "NamingNames[2]h.host_cxt/a.rtc,h.host_cxt/b%s.rtc,"},
      {"x, y, z%d", "NamingNames[3]x,y,z%d,"},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.namingNames);
        NamedComponent reporter(row.namingNames);
        const std::size_t before = received(d.lastListed);
        LogMark mark;
        USM::notifyNoData(reporter);
        EXPECT_EQ(std::vector<std::string>{row.message}, mark.messages("StepwiseUtility"));
        EXPECT_EQ(before, received(d.lastListed));
      }
  }
} // namespace
