// Reports from several threads at once, starting before any master is
// known: the searches run side by side, and every thread ends up with the
// same master, which receives every report.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
  using namespace stepwise_test;

  // Eight threads report through components of their own and note the master pointer they get
  // after each report. Nothing here asks for the master before the threads start, so the first
  // search falls to them. After the join the main thread compares the noted pointers with its own
  // and counts what the master received per reporter.
  StepwiseProcess* const process = StepwiseProcess::install();

  TEST(MasterCacheConcurrency, ThreadsSearchingAtOnceShareOneMaster)
  {
    process->clearNaming();
    RemoteStepwiseSide master(process->orb(), process->poa(), masterProperties);
    RTC::LightweightRTObject_var masterRef = master.component.ref();
    process->naming().bindByString("host.host_cxt/master0.rtc", masterRef);

    const int threads = 8;
    const int reportsPerThread = 20;
    std::vector<std::unique_ptr<NamedComponent>> reporters;
    for (int i = 0; i < threads; ++i)
      reporters.emplace_back(
        new NamedComponent("host.host_cxt/reporter" + std::to_string(i) + ".rtc"));

    // Sized before the threads start, so each thread appends to its own inner vector without a
    // lock.
    std::vector<std::vector<RTC::StepwiseExecutionContextService_ptr>> seen(threads);
    std::vector<std::thread> workers;
    // The loop goes on changing i, so each thread gets a copy.
    for (int i = 0; i < threads; ++i)
      workers.emplace_back([&, i] {
        for (int n = 0; n < reportsPerThread; ++n)
          {
            stepwise::notifyNoData(*reporters[i]);
            seen[i].push_back(stepwise::getMasterService());
          }
      });
    for (std::thread& worker : workers)
      worker.join();

    const RTC::StepwiseExecutionContextService_ptr cached = stepwise::getMasterService();
    for (const auto& pointers : seen)
      for (RTC::StepwiseExecutionContextService_ptr pointer : pointers)
        EXPECT_EQ(cached, pointer);

    // Of 8 x 20 = 160 notifications, a total could hide one lost and one doubled; counts per name
    // cannot.
    std::map<std::string, int> perReporter;
    for (const std::string& name : master.service->notifications())
      ++perReporter[name];
    // A reporter that never got through has no entry, which the loop below would miss.
    ASSERT_EQ(static_cast<std::size_t>(threads), perReporter.size());
    for (const auto& entry : perReporter)
      EXPECT_EQ(reportsPerThread, entry.second) << entry.first;
  }
} // namespace
