// rtctl driving a TestComp through its life: listing and inspecting it,
// activating, deactivating, resetting after an error that a configuration
// change causes, configuring, and making it exit.
#include "rtctl_runner.h"

#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RTC.hh"

#include <thread>

namespace
{
  using ::testing::HasSubstr;
  using ::testing::StartsWith;

  // Upper bound for each single wait on the host, not for a whole test.
  const std::chrono::seconds eventTimeout(20);

  class ComponentControl : public ::testing::Test
  {
  protected:
    // The initialisation event comes before the name is waited for, so a failure tells a component
    // that never started from one that was not registered.
    void SetUp() override
    {
      host = startTestHost(naming);
      ASSERT_TRUE(host->waitForLine("event: onInitialize TestComp0", eventTimeout))
        << host->text(ChildProcess::Stream::Stderr);
      ASSERT_TRUE(waitForBindingBy(*host, naming, defaultComponentName("TestComp0"), eventTimeout))
        << host->report();
    }

    // The host context and the component, as rtctl paths.
    std::string hostContext() const
    {
      // Paths start with the naming service's own address, so rtctl needs no name server setting
      // from its environment. The component's path is built on this one.
      return "/" + naming.address() + "/" + localHostName() + ".host_cxt";
    }
    std::string component() const { return hostContext() + "/TestComp0.rtc"; }

    // Runs rtctl and expects it to succeed with exactly `out`.
    void succeeds(const std::vector<std::string>& args, const std::string& out)
    {
      // The first argument labels the failures, so args must hold at least the verb. Standard
      // error has to be empty as well, so a warning beside a correct result fails the test.
      const RtctlRun run = runRtctl(args);
      EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
      EXPECT_EQ(run.out, out) << args[0];
      EXPECT_EQ(run.err, "") << args[0];
    }

    // Checks the state as the tool reports it, in the long listing. This relies on TestComp0 being
    // the only entry of the host context, since the whole output is compared.
    void expectState(const std::string& state)
    {
      std::string column = state;
      // The state column is ten characters wide: "Active" gets four blanks and "Inactive" two
      // before the name. A state longer than ten would be cut off here.
      column.resize(10, ' ');
      succeeds({"ls", "-l", hostContext()}, column + "TestComp0.rtc\n");
    }

    bool hostPrints(const std::string& event)
    {
      return host->waitForLine("event: " + event + " TestComp0", eventTimeout);
    }

    // Waits until the event has been printed `times` times in all.
    bool hostPrintsTimes(const std::string& event, std::size_t times)
    {
      const std::string line = "event: " + event + " TestComp0";
      // At least the given number is enough, since a component that keeps running may print more
      // before the count is read.
      return test_support::eventuallyWhileRunning(
        {host.get()}, [&] { return host->countLines(line) >= times; }, eventTimeout);
    }

    // Declared before the host so that it outlives it: the host process object is destroyed first.
    NamingService naming;
    std::unique_ptr<ChildProcess> host;
  };

  TEST_F(ComponentControl, ListsAndInspectsTheComponent)
  {
    // The plain listing has no state column, which is why expectState asks for the long one.
    succeeds({"ls", hostContext()}, "TestComp0.rtc\n");
    expectState("Inactive");

    // Only the beginning is compared as a block; the configuration values further down are looked
    // for one by one, so other parameters between them do not matter.
    const RtctlRun cat = runRtctl({"cat", component()});
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_THAT(
      cat.out,
      StartsWith(
        "TestComp0.rtc\n"
        "  Instance name  TestComp0\n"
        "  Type name      TestComp\n"
        "  Description    test component\n"
        "  Version        1.0.0\n"
        "  Vendor         test\n"
        "  Category       test\n"
        "  Execution contexts:\n"
        "    0  owned  handle 0  PERIODIC  rate 1000  running  Inactive  owner TestComp0\n"));
    EXPECT_THAT(cat.out, HasSubstr("  Configuration sets:\n    *default\n"));
    EXPECT_THAT(cat.out, HasSubstr("       message       hello\n"));
    EXPECT_THAT(cat.out, HasSubstr("       fail_execute  0\n"));
  }

  TEST_F(ComponentControl, ActivatesDeactivatesAndRefusesWhatItCannotDo)
  {
    succeeds({"act", component()}, "RTC_OK\n");
    ASSERT_TRUE(hostPrints("onActivated"));
    // Activation alone does not show that the context is running the component, so its first
    // execution is awaited before the state is read.
    ASSERT_TRUE(hostPrints("onExecute"));
    expectState("Active");

    // Activating an active component is refused by its context, and rtctl turns that return code
    // into exit status 1. Without -e the message names context 0, the default.
    const RtctlRun again = runRtctl({"act", component()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "rtctl: activate_component in execution context 0 of " + component() +
                           " returned PRECONDITION_NOT_MET\n");

    const RtctlRun noContext = runRtctl({"deact", "-e", "1", component()});
    EXPECT_EQ(noContext.status, 1);
    // Contexts are counted from 0, so index 1 is already out of range here; the 1 in brackets is
    // how many there are, not an index.
    EXPECT_EQ(noContext.err, "rtctl: no execution context 1 on " + component() + " (it has 1)\n");

    // Naming context 0 explicitly reaches the same context that act used by default.
    succeeds({"deact", "-e", "0", component()}, "RTC_OK\n");
    ASSERT_TRUE(hostPrints("onDeactivated"));
    expectState("Inactive");
  }

  TEST_F(ComponentControl, ConfigurationChangesReachTheComponentAndAnErrorIsReset)
  {
    succeeds({"act", component()}, "RTC_OK\n");
    ASSERT_TRUE(hostPrints("onActivated"));

    // The value holds a blank and is passed as a single argument; it must arrive in one piece. The
    // set being changed is the active one, so the running component sees the change.
    succeeds({"conf", component(), "set", "message", "world wide"}, "");
    EXPECT_TRUE(host->waitForLine("event: message TestComp0 world wide", eventTimeout))
      << host->text();
    const RtctlRun shown = runRtctl({"conf", component()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.out, StartsWith("*default\n"));
    EXPECT_THAT(shown.out, HasSubstr("   message       world wide\n"));

    // From here each execution fails, which takes the component from Active by way of onError to
    // Error.
    succeeds({"conf", "-s", "default", component(), "set", "fail_execute", "1"}, "");
    ASSERT_TRUE(hostPrints("onError"));
    expectState("Error");

    // A reset leads to Inactive and not back to Active, so the component has to be activated again
    // below.
    succeeds({"reset", component()}, "RTC_OK\n");
    ASSERT_TRUE(hostPrints("onReset"));
    expectState("Inactive");

    // Must come before the next activation: with the parameter still at 1 the first execution
    // would fail again.
    succeeds({"conf", component(), "set", "fail_execute", "0"}, "");
    succeeds({"act", component()}, "RTC_OK\n");
    // The count covers the host's whole output, and the first activation may have left an
    // onExecute line already, so a single line would not prove that the component executes again.
    ASSERT_TRUE(hostPrintsTimes("onExecute", 2)) << host->text();
    expectState("Active");
    // Still the one error from before the reset: the second activation ran without a new one.
    EXPECT_EQ(host->countLines("event: onError TestComp0"), 1u);
  }

  TEST_F(ComponentControl, ConfigurationMistakesAreNamed)
  {
    // The same words occur in each message, so they are put together once, with the path that
    // depends on this run's naming address.
    const std::string configuration = "configuration of " + component();
    struct Mistake
    {
      std::vector<std::string> args;
      std::string err; // the start of stderr
    };
    // The first two name something that does not exist, the third breaks the parameter's own
    // constraint, and the last is refused by the component with an exception. The text after the
    // exception's name is left open, hence the comparison by prefix.
    const std::vector<Mistake> mistakes = {
      {{"conf", component(), "set", "no_such_key", "1"},
       "rtctl: configuration set 'default' in " + configuration +
         " has no parameter 'no_such_key'\n"},
      {{"conf", "-s", "no_such_set", component(), "set", "message", "x"},
       "rtctl: no configuration set 'no_such_set' in " + configuration + "\n"},
      {{"conf", component(), "set", "fail_execute", "2"},
       "rtctl: " + configuration +
         " refuses fail_execute = '2': not one of (0,1) (its __constraints__.fail_execute)\n"},
      {{"conf", component(), "act", "no_such_set"},
       "rtctl: activate_configuration_set on " + configuration + " failed: InvalidParameter"},
    };
    for (const Mistake& mistake : mistakes)
      {
        const RtctlRun run = runRtctl(mistake.args);
        // All four are failures of the operation, not of the command line, so the status is 1 and
        // not 2.
        EXPECT_EQ(run.status, 1) << mistake.args.back();
        EXPECT_THAT(run.err, StartsWith(mistake.err));
      }
    EXPECT_EQ(host->countLines("event: message"), 0u);
  }

  TEST_F(ComponentControl, ExitFinalisesTheComponentAndItsNameGoes)
  {
    succeeds({"exit", component()}, "RTC_OK\n");
    ASSERT_TRUE(hostPrints("onFinalize"));

    // The name may go a moment after the finalisation event. Listing without this wait could still
    // find the entry.
    ASSERT_TRUE(waitForUnbindingBy(*host, naming, defaultComponentName("TestComp0"), eventTimeout))
      << host->report();
    // The host context itself stays bound, so listing it succeeds and prints nothing.
    const RtctlRun listing = runRtctl({"ls", hostContext()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, "");

    const RtctlRun gone = runRtctl({"cat", component()});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "rtctl: no such object: " + component() + "\n");
  }

  // TestComp1 joins TestComp0's context: "-e 1" on TestComp1 addresses that
  // participating context, after its own owned one.
  TEST(ParticipatingContext, IsAddressedByTheIndexAfterTheOwnedContexts)
  {
    NamingService naming;
    TestHostOptions options;
    // Both components live in one host process, each with an owned context of its own.
    options.components = 2;
    std::unique_ptr<ChildProcess> host = startTestHost(naming, options);
    for (const char* instance : {"TestComp0", "TestComp1"})
      ASSERT_TRUE(waitForBindingBy(*host, naming, defaultComponentName(instance), eventTimeout))
        << instance << ": " << host->report();

    CORBA::Object_var ownerObject = naming.resolve(defaultComponentName("TestComp0"));
    CORBA::Object_var memberObject = naming.resolve(defaultComponentName("TestComp1"));
    RTC::RTObject_var owner = RTC::RTObject::_narrow(ownerObject);
    RTC::RTObject_var member = RTC::RTObject::_narrow(memberObject);
    RTC::ExecutionContextList_var ownerContexts = owner->get_owned_contexts();
    ASSERT_EQ(ownerContexts->length(), 1u);
    // This makes TestComp1 a participant of TestComp0's context but does not activate it, as the
    // Inactive in the listing below shows.
    ASSERT_EQ(ownerContexts[0]->add_component(member), RTC::RTC_OK);

    const std::string path =
      "/" + naming.address() + "/" + localHostName() + ".host_cxt/TestComp1.rtc";
    // Shows the index and the handle side by side: the participating context has index 1 but
    // handle 1000.
    const RtctlRun cat = runRtctl({"cat", path});
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_THAT(
      cat.out,
      HasSubstr("    0  owned  handle 0  PERIODIC  rate 1000  running  Inactive  owner TestComp1\n"
                "    1  participating  handle 1000  PERIODIC  rate 1000  running  Inactive  owner "
                "TestComp0\n"));

    // The option takes the index from the listing, 1, and not the handle 1000.
    const RtctlRun act = runRtctl({"act", "-e", "1", path});
    EXPECT_EQ(act.status, 0) << act.err;
    EXPECT_EQ(act.out, "RTC_OK\n");
    EXPECT_TRUE(host->waitForLine("event: onActivated TestComp1", eventTimeout));
    // The same component has a state per context: active in the one it joined, still inactive in
    // its own. TestComp0, which owns the context used, must not be activated along with it.
    EXPECT_EQ(ownerContexts[0]->get_component_state(member), RTC::ACTIVE_STATE);
    RTC::ExecutionContextList_var memberContexts = member->get_owned_contexts();
    EXPECT_EQ(memberContexts[0]->get_component_state(member), RTC::INACTIVE_STATE);
    EXPECT_EQ(host->countLines("event: onActivated TestComp0"), 0u);
  }
} // namespace

namespace
{
  // The context accepts the activation and the component's own callback
  // then refuses it: act waits for the outcome and names the state. The
  // wrong format comes as a configuration key, which the command line
  // passes on unchecked.
  TEST(FailedActivation, ActExitsWithStatusOneNamingTheErrorStateAndTheHostShowsWhy)
  {
    testOrb();
    NamingService naming;
    // rgb8 is handed over as a configuration value at start; the program comes up normally and the
    // value matters only when the component is activated.
    test_support::ImageProgram sender = test_support::startImageComponent(
      "imgsend", naming, "", {"-o", "Image.imgsend.conf.default.format:rgb8"}, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(sender.component.in()));
    const std::string path = "/" + naming.address() + "/imgsend0.rtc";

    const RtctlRun run = runRtctl({"act", path});
    EXPECT_EQ(run.status, 1);
    // The return code alone would look like success, so the message gives both the code and the
    // state that followed.
    EXPECT_EQ(run.err, "rtctl: activate_component in execution context 0 of " + path +
                         " returned RTC_OK, but " + path +
                         " is in ERROR_STATE (its log names the reason)\n");
    EXPECT_EQ(run.out, "");
    // The reason goes to the sender's standard error, which is why the stream is named here.
    EXPECT_TRUE(sender.process->waitForLine("ERROR: imgsend0: not activated: ", eventTimeout,
                                            ChildProcess::Stream::Stderr))
      << sender.process->text(ChildProcess::Stream::Stderr);

    // A reset leads back to INACTIVE_STATE and succeeds as before.
    const RtctlRun reset = runRtctl({"reset", path});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(reset.out, "RTC_OK\n");
  }
} // namespace
