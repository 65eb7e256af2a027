// frame_viewComp without an image connection, taking part in a registered
// master stepwise context: each execution reports the missing data to the
// master under the component's naming name, and no window opens.
#include <rtm/CorbaNaming.h>
#include <rtm/idl/OpenRTMStub.h>
#include <rtm/idl/RTCStub.h>

#include "stepwise/stepwise_servants.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
  using namespace std::chrono_literals;
  using namespace stepwise_test;

  // Guards against hangs only.
  const auto timeout = 30s;

  // The X server's window tree, as xwininfo prints it.
  std::string windowTree()
  {
    ChildOptions options;
    options.args = {"-root", "-tree"};
    ChildProcess xwininfo("xwininfo", options);
    xwininfo.waitExit(timeout);
    return xwininfo.text();
  }

  TEST(FrameViewNoData, EveryExecutionWithoutAnImageIsReportedToTheMaster)
  {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb when there is none)";

    NamingService naming;
    RemoteStepwiseSide master(testOrb(), testPOA(), masterProperties);
    RTC::LightweightRTObject_var masterRef = master.component.ref();
    RTC::CorbaNaming client(testOrb(), naming.address().c_str());
    client.bindByString("master.host_cxt/master0.rtc", masterRef);

    // Externally triggered, so that the component executes only when the
    // test says so. The window name is the test's own: other tests may show
    // windows named "image" on the same display.
    const std::string windowName = "no-data-" + std::to_string(::getpid());
    ChildOptions options;
    options.args = {"-o", "corba.nameservers:" + naming.address(),
                    "-o", "corba.endpoint:127.0.0.1:",
                    "-o", "exec_cxt.periodic.type:ExtTrigExecutionContext",
                    "-o", "Category.frame_view.conf.default.window_name:" + windowName};
    ChildProcess host(binaryPath("frame_viewComp"), options);
    const std::string bound = defaultComponentName("frame_view0");
    ASSERT_TRUE(waitForBindingBy(host, naming, bound, timeout)) << host.report();
    const std::string namingName = localHostName() + ".host_cxt/frame_view0.rtc";

    CORBA::Object_var obj = naming.resolve(bound);
    RTC::DataFlowComponent_var component = RTC::DataFlowComponent::_narrow(obj);
    ASSERT_FALSE(CORBA::is_nil(component));
    RTC::ExecutionContextList_var owned = component->get_owned_contexts();
    ASSERT_EQ(1u, owned->length());
    OpenRTM::ExtTrigExecutionContextService_var context =
      OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
    ASSERT_FALSE(CORBA::is_nil(context));
    // As the master's add_component does: only a component that takes part
    // in a stepwise system looks for its master.
    RTC::ExecutionContext_var masterContext = master.context.ref();
    ASSERT_GE(component->attach_context(masterContext), 0);

    // Executions driven by the component's own context.
    ASSERT_EQ(RTC::RTC_OK, context->activate_component(component));
    context->tick();
    ASSERT_TRUE(test_support::eventuallyFrom(
      {&host}, [&] { return context->get_component_state(component) == RTC::ACTIVE_STATE; }));
    context->tick();
    ASSERT_TRUE(master.service->waitForNotifications(1, timeout))
      << host.text(ChildProcess::Stream::Stderr);

    // Executions called directly: each has sent its report when it returns.
    for (std::size_t executions = 1; executions <= 5; ++executions)
      {
        EXPECT_EQ(RTC::RTC_OK, component->on_execute(0));
        EXPECT_EQ(1 + executions, master.service->notifications().size());
      }
    for (const std::string& name : master.service->notifications())
      EXPECT_EQ(namingName, name);
    EXPECT_EQ(RTC::ACTIVE_STATE, context->get_component_state(component));

    // Deactivation waits for a cycle of the context, which only a tick runs.
    std::thread deactivation([&] { context->deactivate_component(component); });
    EXPECT_TRUE(test_support::eventuallyFrom({&host}, [&] {
      context->tick();
      return context->get_component_state(component) == RTC::INACTIVE_STATE;
    }));
    deactivation.join();

    EXPECT_EQ(std::string::npos, windowTree().find("\"" + windowName + "\""))
      << "a window named \"" << windowName << "\" is open";

    host.signal(SIGINT);
    EXPECT_TRUE(host.waitExit(timeout).has_value());
  }
} // namespace
