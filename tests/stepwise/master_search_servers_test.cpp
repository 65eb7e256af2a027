// The master search over several naming services ("corba.nameservers"
// with four entries): the first, which takes connections but never
// answers, is skipped with one warning; the second holds no master; the
// third and the fourth each hold one, and the third's is taken.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"
#include "support/SilentServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  SilentServer silent;
  const int thirdPort = freeLoopbackPort();
  const int fourthPort = freeLoopbackPort();

  std::string loopback(int port)
  {
    return "127.0.0.1:" + std::to_string(port);
  }

  StepwiseProcess* const process =
    StepwiseProcess::install(StepwiseProcess::Naming::AtStart, [](const StepwiseProcess& p) {
      return std::vector<std::string>{"corba.nameservers:" + silent.address() + "," + p.address() +
                                      ", " + loopback(thirdPort) + "," + loopback(fourthPort)};
    });

  // A naming service of the test with a client on the process's ORB.
  struct ExtraNaming
  {
    explicit ExtraNaming(int port)
      : service(port), client(process->orb(), service.address().c_str())
    {
    }
    NamingService service;
    RTC::CorbaNaming client;
  };

  void bind(RTC::CorbaNaming& naming, const char* name, RemoteStepwiseSide& side)
  {
    RTC::LightweightRTObject_var ref = side.component.ref();
    naming.bindByString(name, ref);
  }

  std::vector<std::string> warningsNaming(const LogMark& mark, const std::string& address)
  {
    std::vector<std::string> found;
    for (const std::string& line : mark.messages("StepwiseUtility", "WARNING"))
      if (line.find(address) != std::string::npos)
        found.push_back(line);
    return found;
  }

  // One test: the first master found stays for the rest of the process.
  TEST(MasterSearchServers, EachServiceIsBrowsedInTurnAndTheFirstMasterFoundIsTaken)
  {
    process->clearNaming();
    ExtraNaming third(thirdPort);
    ExtraNaming fourth(fourthPort);
    RemoteStepwiseSide plain(process->orb(), process->poa(),
                             [](const std::string&) { return PropertyList{}; });
    bind(process->naming(), "second.host_cxt/plain0.rtc", plain);
    NamedComponent reporter("host.host_cxt/reporter0.rtc");

    // No master anywhere yet: the service that does not answer is named
    // once, however often it is skipped, and the others are browsed.
    LogMark mark;
    for (int report = 0; report < 2; ++report)
      {
        const int before = plain.component->ownedQueries;
        EXPECT_NO_THROW(stepwise::notifyNoData(reporter));
        EXPECT_GT(plain.component->ownedQueries, before) << "report " << report;
      }
    const std::vector<std::string> warned = warningsNaming(mark, silent.address());
    ASSERT_EQ(1u, warned.size());
    EXPECT_NE(std::string::npos, warned[0].find("skipped")) << warned[0];

    RemoteStepwiseSide thirdMaster(process->orb(), process->poa(), masterProperties);
    RemoteStepwiseSide fourthMaster(process->orb(), process->poa(), masterProperties);
    bind(third.client, "third.host_cxt/master0.rtc", thirdMaster);
    bind(fourth.client, "fourth.host_cxt/master0.rtc", fourthMaster);
    stepwise::notifyNoData(reporter);
    stepwise::notifyNoData(reporter);

    EXPECT_EQ(2u, thirdMaster.service->notifications().size());
    EXPECT_TRUE(fourthMaster.service->notifications().empty());
    EXPECT_EQ(0, fourthMaster.component->ownedQueries.load());
    RTC::StepwiseExecutionContextService_var expected = thirdMaster.service.ref();
    EXPECT_TRUE(stepwise::getMasterService()->_is_equivalent(expected));
  }
} // namespace
