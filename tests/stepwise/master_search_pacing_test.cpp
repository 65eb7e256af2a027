// How often a report without a master known searches for one: only for a
// component that a master may step, and not again within the search
// interval after a search that found none (an hour here, so that no second
// search can fall due while the test runs).
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  StepwiseProcess* const process =
    StepwiseProcess::install(StepwiseProcess::Naming::AtStart, [](const StepwiseProcess&) {
      return std::vector<std::string>{"stepwise.master_search_interval:3600"};
    });

  // One test, since the steps share the process's one search state: the
  // first search that misses starts the interval for all later ones.
  TEST(MasterSearchPacing, OnlyComponentsAMasterMayStepSearchAndAMissIsNotRepeatedAtOnce)
  {
    process->clearNaming();
    // A registered component whose context is no master: every search
    // examines it, so its query count shows each search.
    RemoteStepwiseSide other(process->orb(), process->poa(),
                             [](const std::string&) { return PropertyList{}; });
    RTC::LightweightRTObject_var ref = other.component.ref();
    process->naming().bindByString("other.host_cxt/other0.rtc", ref);
    Served<ProfiledContext> foreignContext(process->poa());

    struct Row
    {
      const char* what;
      const char* contextType;
      bool participates; // attached to another component's context
      bool searches;
    };
    const std::vector<Row> rows = {
      {"a periodic component on its own", "PeriodicExecutionContext", false, false},
      {"an externally triggered component on its own", "ExtTrigExecutionContext", false, false},
      {"a periodic component taking part in another context", "PeriodicExecutionContext", true,
       true},
      {"a stepwise component, right after a search that missed", "StepwiseExecutionContext", false,
       false},
      {"a participant, right after a search that missed", "PeriodicExecutionContext", true, false},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        NamedComponent reporter("host.host_cxt/reporter0.rtc", row.contextType);
        if (row.participates)
          {
            RTC::ExecutionContext_var context = foreignContext.ref();
            ASSERT_GE(reporter.attach_context(context), 0);
          }
        const int before = other.component->ownedQueries;
        stepwise::notifyNoData(reporter);
        EXPECT_EQ(row.searches, other.component->ownedQueries > before);
        EXPECT_TRUE(other.service->notifications().empty());
      }
  }
} // namespace
