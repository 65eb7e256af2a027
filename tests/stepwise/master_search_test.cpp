// Searching for the master while none is registered: nothing is sent or
// logged, and every report searches again. No test here registers a usable
// master, so the process never leaves that state.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  // Registers components that fall short of being a master in different ways and reports through
  // one reporter. The query counter of each component tells whether a search examined it, and the
  // log mark shows what the search wrote. A usable master found in one test would stay for the
  // others, so each case has to leave the process without one.
  StepwiseProcess* const process = StepwiseProcess::install();

  class MasterSearch : public ::testing::Test
  {
  protected:
    void SetUp() override { process->clearNaming(); }

    static void bind(const std::string& name, const Served<OwningComponent>& component)
    {
      RTC::LightweightRTObject_var ref = component.ref();
      process->naming().bindByString(name.c_str(), ref);
    }

    NamedComponent reporter{"host.host_cxt/reporter0.rtc"};
  };

  TEST_F(MasterSearch, ContextsThatAreNoUsableMasterAreNeverReported)
  {
    struct Row
    {
      const char* what;
      // Receives the service's IOR as its argument, so a row can keep it, blank it or pass it on.
      std::function<PropertyList(const std::string&)> properties;
      bool alive;
    };
    // Each row spoils one condition and keeps the rest. "true" and "True " both fail, so the value
    // has to match "True" exactly, and the last row has full master properties but is not alive.
    const std::vector<Row> rows = {
      {"IsMaster lower case",
       [](const std::string& ior) {
         return PropertyList{{"IOR", ior}, {"IsMaster", "true"}};
       },
       true},
      {"IsMaster with a blank",
       [](const std::string& ior) {
         return PropertyList{{"IOR", ior}, {"IsMaster", "True "}};
       },
       true},
      {"empty IOR",
       [](const std::string&) {
         return PropertyList{{"IOR", ""}, {"IsMaster", "True"}};
       },
       true},
      {"no IsMaster",
       [](const std::string& ior) {
         return PropertyList{{"IOR", ior}};
       },
       true},
      {"not alive", masterProperties, false},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        // SetUp clears the names only before the first row. The previous row's servants are
        // destroyed by now, but their name is still bound.
        process->clearNaming();
        RemoteStepwiseSide side(process->orb(), process->poa(), row.properties, row.alive);
        bind("host.host_cxt/side0.rtc", side.component);

        LogMark mark;
        stepwise::notifyNoData(reporter);
        const int queriesAfterFirst = side.component->ownedQueries;
        stepwise::notifyNoData(reporter);

        EXPECT_TRUE(side.service->notifications().empty());
        EXPECT_TRUE(CORBA::is_nil(stepwise::getMasterService()));
        // Without this check the row would also pass if the search had never looked at the
        // component.
        EXPECT_GT(queriesAfterFirst, 0) << "the component was examined";
        EXPECT_GT(side.component->ownedQueries, queriesAfterFirst)
          << "the next report searched again";
        EXPECT_TRUE(mark.messages("StepwiseUtility").empty());
      }
  }

  TEST_F(MasterSearch, AMasterContextOwnedSecondIsNoMaster)
  {
    RemoteStepwiseSide side(process->orb(), process->poa(), masterProperties);
    Served<ProfiledContext> plain(process->poa());
    // The side's own component is not bound, so its master context can be reached only through the
    // second slot here. The nil master below shows that a search does not go past the first owned
    // context.
    std::vector<RTC::ExecutionContext_var> owned(2);
    owned[0] = plain.ref();
    owned[1] = side.context.ref();
    Served<OwningComponent> component(process->poa(), owned);
    bind("host.host_cxt/second0.rtc", component);

    stepwise::notifyNoData(reporter);
    EXPECT_TRUE(side.service->notifications().empty());
    EXPECT_TRUE(CORBA::is_nil(stepwise::getMasterService()));
  }

  TEST_F(MasterSearch, AComponentUnboundBeforeItIsResolvedIsReportedAndTheSearchGoesOn)
  {
    Served<ProfiledContext> context(process->poa());
    std::vector<RTC::ExecutionContext_var> owned(1);
    owned[0] = context.ref();
    std::map<std::string, std::unique_ptr<Served<OwningComponent>>> components;
    for (const char* name : {"a.rtc", "b.rtc", "c.rtc"})
      {
        components[name].reset(new Served<OwningComponent>(process->poa(), owned));
        bind(name, *components[name]);
      }

    // The first component examined unbinds the second before it is
    // resolved; the third must still be examined.
    const std::vector<std::string> order = stepwise::listComponentNames();
    // The steps below index three entries. If the listing is c, a, b, then examining c unbinds a,
    // and b must still be queried.
    ASSERT_EQ(3u, order.size());
    // A component may be queried more than once, and a second unbind would find the name already
    // gone. exchange() lets only the first query through.
    std::atomic<bool> unbound{false};
    (*components[order[0]])->onOwnedQuery = [&] {
      if (!unbound.exchange(true))
        process->naming().unbind(order[1].c_str());
    };

    LogMark mark;
    stepwise::notifyNoData(reporter);
    // The second name was listed but no longer resolves, which gives one message and does not end
    // the search.
    EXPECT_EQ(std::vector<std::string>{"NotFound: "}, mark.messages("StepwiseUtility"));
    // Zero queries confirm that the name was gone before the search reached it.
    EXPECT_EQ(0, (*components[order[1]])->ownedQueries.load());
    EXPECT_GT((*components[order[2]])->ownedQueries.load(), 0);
  }
} // namespace
