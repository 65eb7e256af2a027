// Reporting to a master once one has been found: two masters are
// registered before the first search, and the one found last stays the
// master for the rest of the process.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  // Lets one search choose among three registered contexts and keeps the outcome for all tests.
  // Each test calls discovery() first, so the tests can run in any order or alone. The servants'
  // counters keep growing from test to test, so a test compares them with values it read
  // beforehand instead of fixed totals.
  StepwiseProcess* const process = StepwiseProcess::install();

  // What the first search made of three registered contexts: two masters
  // and, listed after them, one whose "IOR" is no stepwise service. Built by
  // whichever test runs first, identically; kept until the process ends.
  struct Discovery
  {
    RemoteStepwiseSide* firstListed = nullptr;
    RemoteStepwiseSide* lastListed = nullptr;
    RemoteStepwiseSide* impostor = nullptr;
    // Kept to compare its address with later results of getMasterService().
    RTC::StepwiseExecutionContextService_ptr master = RTC::StepwiseExecutionContextService::_nil();
  };

  const Discovery& discovery()
  {
    // The static's initializer runs the lambda on the first call, so the registration and the
    // search happen once per process.
    static const Discovery* found = [] {
      process->clearNaming();
      std::map<std::string, RemoteStepwiseSide*> byName;
      for (const char* name :
           {"one.host_cxt/master0.rtc", "two.host_cxt/master0.rtc", "three.host_cxt/master0.rtc"})
        {
          // The contexts start without properties, since their roles depend on a browse order that
          // is known only after all three are bound.
          byName[name] = new RemoteStepwiseSide(process->orb(), process->poa(),
                                                [](const std::string&) { return PropertyList{}; });
          RTC::LightweightRTObject_var ref = byName[name]->component.ref();
          process->naming().bindByString(name, ref);
        }

      // Roles by browse position, so that the impostor is listed last.
      const std::vector<std::string> order = stepwise::listComponentNames();
      auto* result = new Discovery;
      // If the listing were two, three, one, then two would be firstListed, three lastListed and
      // one the impostor. at() throws if a name is missing.
      result->firstListed = byName.at(order.at(0));
      result->lastListed = byName.at(order.at(1));
      result->impostor = byName.at(order.at(2));
      for (RemoteStepwiseSide* master : {result->firstListed, result->lastListed})
        master->context->setProperties(masterProperties(master->ior));
      // A valid reference, but to an execution context. The impostor claims to be master and is
      // listed last, so being last is not enough to be taken.
      RTC::ExecutionContextService_var notAService = result->impostor->context.ref();
      CORBA::String_var notAServiceIor = process->orb()->object_to_string(notAService);
      result->impostor->context->setProperties(masterProperties(notAServiceIor.in()));

      // Must follow the setProperties calls, as this first search settles the master for the
      // process.
      result->master = stepwise::getMasterService();
      // The callback copies the map, because the local one is gone when it runs, and deletes the
      // servants before the ORB shuts down.
      process->beforeShutdown([byName, result] {
        for (const auto& entry : byName)
          delete entry.second;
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

  TEST(MasterCache, TheLastUsableMasterListedIsTakenAndKeptWithoutFurtherCalls)
  {
    const Discovery& d = discovery();
    ASSERT_FALSE(CORBA::is_nil(d.master));
    // The servant hands out a reference of its own, so it is compared by _is_equivalent and not by
    // address.
    RTC::StepwiseExecutionContextService_var last = d.lastListed->service.ref();
    EXPECT_TRUE(d.master->_is_equivalent(last));

    // Unchanged query counts after the second call show that it answered without examining the
    // components again.
    const int firstQueries = d.firstListed->component->ownedQueries;
    const int lastQueries = d.lastListed->component->ownedQueries;
    EXPECT_EQ(d.master, stepwise::getMasterService());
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
    stepwise::notifyNoData(reporter);
    // Unbound while its servant still exists, so that later tests find no name leading to a
    // destroyed object.
    process->naming().unbind("later.host_cxt/master0.rtc");

    EXPECT_EQ(before + 1, received(d.lastListed));
    EXPECT_TRUE(later.service->notifications().empty());
    EXPECT_EQ(0, later.component->ownedQueries.load());
  }

  TEST(MasterCache, TheOneNamingNameReachesTheMasterUnchanged)
  {
    const Discovery& d = discovery();
    const std::size_t firstBefore = received(d.firstListed);
    // The second name holds printf conversions, which would come out altered if the name were ever
    // used as a format string.
    for (const char* name : {"host.host_cxt/frame_view0.rtc", "odd%s%d name"})
      {
        SCOPED_TRACE(name);
        NamedComponent reporter(name);
        LogMark mark;
        stepwise::notifyNoData(reporter);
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
    // The message gives the count, then each name followed by a comma. "x, y, z%d" has three names
    // and loses its blanks, giving "NamingNames[3]x,y,z%d,".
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
        stepwise::notifyNoData(reporter);
        // Comparing the whole list also rules out a second message.
        EXPECT_EQ(std::vector<std::string>{row.message}, mark.messages("StepwiseUtility"));
        EXPECT_EQ(before, received(d.lastListed));
      }
  }
} // namespace
