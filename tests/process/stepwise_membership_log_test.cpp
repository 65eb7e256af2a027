// The master's log of its membership across processes: frame_viewComp's
// stepwise context takes imgsend processes in and lets them go by each of
// the ways a member can leave, and its log (at the default level INFO)
// holds one line per change, while the routine status queries leave none.
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestOrb.h"

#include "StepwiseExecutionContext.hh"

#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

using test_support::ImageProgram;

namespace
{
  using namespace std::chrono_literals;

  class MembershipLog : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const std::vector<std::string> stepwise = {"-o",
                                                 "exec_cxt.periodic.type:StepwiseExecutionContext"};
      viewer = test_support::startImageComponent("frame_viewComp", naming, "", stepwise,
                                                 "frame_view0.rtc");
      ASSERT_FALSE(CORBA::is_nil(viewer.component.in()));
      for (const char* prefix : {"a", "b"})
        {
          std::vector<std::string> args = {"--size", "64x48"};
          args.insert(args.end(), stepwise.begin(), stepwise.end());
          senders.push_back(test_support::startImageComponent("imgsend", naming, "", args,
                                                              std::string(prefix) + "_imgsend0.rtc",
                                                              std::string(prefix) + "_%n.rtc"));
          ASSERT_FALSE(CORBA::is_nil(senders.back().component.in())) << prefix;
        }
      master = RTC::ExecutionContextService::_narrow(viewer.context.in());
      RTC::ExecutionContextProfile_var profile = master->get_profile();
      CORBA::Object_var object =
        testOrb()->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
      service = RTC::StepwiseExecutionContextService::_narrow(object.in());
      ASSERT_FALSE(CORBA::is_nil(service.in()));
    }

    void TearDown() override
    {
      for (ImageProgram& sender : senders)
        if (sender.process->signal(SIGTERM))
          sender.process->waitExit(20s);
      if (viewer.process && viewer.process->signal(SIGTERM))
        viewer.process->waitExit(20s);
    }

    // The master's INFO lines that match `pattern`, counted.
    int masterLines(const std::string& pattern)
    {
      const std::regex line("INFO: stepwise_ec_frame_view0: " + pattern + "\n");
      const std::string log = test_support::logOf(*viewer.process);
      return static_cast<int>(
        std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator()));
    }

    bool logged(const std::string& pattern, int times = 1)
    {
      return test_support::eventuallyWhileRunning(
        {viewer.process.get()}, [&] { return masterLines(pattern) == times; }, 30s);
    }

    std::string log() { return test_support::logOf(*viewer.process); }

    static CORBA::ULong participatingCount(RTC::RTObject_ptr component)
    {
      RTC::ExecutionContextList_var contexts = component->get_participating_contexts();
      return contexts->length();
    }

    NamingService naming;
    ImageProgram viewer;
    std::vector<ImageProgram> senders;
    RTC::ExecutionContextService_var master;
    RTC::StepwiseExecutionContextService_var service;
  };

  TEST_F(MembershipLog, EveryChangeIsOneInfoLine)
  {
    RTC::RTObject_var a = RTC::RTObject::_duplicate(senders[0].component.in());
    RTC::RTObject_var b = RTC::RTObject::_duplicate(senders[1].component.in());

    // Added, and promoted once, by the first addition only.
    ASSERT_EQ(RTC::RTC_OK, master->add_component(a.in()));
    ASSERT_EQ(RTC::RTC_OK, master->add_component(b.in()));
    EXPECT_TRUE(logged("added a_imgsend0\\.rtc \\(2 members\\)")) << log();
    EXPECT_TRUE(logged("added b_imgsend0\\.rtc \\(3 members\\)")) << log();
    EXPECT_TRUE(logged("promoted to master: steps 2 members, owner frame_view0\\.rtc first"))
      << log();
    EXPECT_EQ(1, masterLines("promoted to master.*")) << log();

    // Removed with remove_component, then with remove_from_target, which
    // demotes the master; either way the member is detached from it.
    EXPECT_EQ(1u, participatingCount(a.in()));
    ASSERT_EQ(RTC::RTC_OK, master->remove_component(b.in()));
    EXPECT_TRUE(logged("removed b_imgsend0\\.rtc \\(2 members left\\)")) << log();
    EXPECT_EQ(0u, participatingCount(b.in()));
    service->remove_from_target("a_imgsend0.rtc");
    EXPECT_TRUE(logged("removed a_imgsend0\\.rtc from the targets \\(1 member left\\)")) << log();
    EXPECT_EQ(0u, participatingCount(a.in()));
    EXPECT_TRUE(logged("demoted: frame_view0\\.rtc is the only member left; no longer a master"))
      << log();

    // Dropped: a member whose process is killed, with the reason and the
    // exception of the failed call; then demoted again.
    ASSERT_EQ(RTC::RTC_OK, master->add_component(b.in()));
    EXPECT_TRUE(logged("promoted to master.*", 2)) << log();
    EXPECT_EQ(1u, participatingCount(b.in()));
    ASSERT_TRUE(senders[1].process->signal(SIGKILL));
    EXPECT_TRUE(
      logged("dropped b_imgsend0\\.rtc: its state cannot be read: (TRANSIENT|COMM_FAILURE) "
             "\\(1 member left\\)"))
      << log();
    EXPECT_TRUE(logged("demoted: frame_view0\\.rtc is the only member left; no longer a master", 2))
      << log();
    EXPECT_TRUE(test_support::eventuallyFrom(
      {&viewer}, [&] { return service->get_stepwise_status() == RTC::NOT_MASTER; }));

    // The status queries of a tool are routine: nothing at INFO.
    for (int i = 0; i < 3; ++i)
      RTC::StepwiseSystemExecInfo_var info = service->get_every_component_status();
    EXPECT_EQ(std::string::npos, log().find("get_exec_states")) << log();
  }
  // An imgsend that runs in its own periodic context would be executed by
  // that context and by the master at once: the master refuses it.
  TEST_F(MembershipLog, AddRefusesASenderRunByItsOwnPeriodicContext)
  {
    ImageProgram periodic = test_support::startImageComponent(
      "imgsend", naming, "", {"--size", "64x48", "-o", "exec_cxt.periodic.rate:200"},
      "p_imgsend0.rtc", "p_%n.rtc");
    ASSERT_FALSE(CORBA::is_nil(periodic.component.in()));
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, master->add_component(periodic.component.in()));
    RTC::ExecutionContextList_var participating = periodic.component->get_participating_contexts();
    EXPECT_EQ(0u, participating->length());
    EXPECT_EQ(RTC::NOT_MASTER, service->get_stepwise_status());
    EXPECT_NE(std::string::npos,
              log().find("add_component(): refused imgsend0: its own running PERIODIC context "
                         "at 200 Hz executes it"))
      << log();
    if (periodic.process->signal(SIGTERM))
      periodic.process->waitExit(20s);
  }
} // namespace
