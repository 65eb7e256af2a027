// Reading a stepwise context's profile, a component's owned contexts, and
// finding a live component by its naming name.
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include "support/FreePort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  // Runs during static initialisation, as the environment must be registered before the tests
  // start. Until its SetUp has run there is no manager, so orb(), poa() and naming() may be used
  // inside tests but not in other namespace-scope initialisers.
  StepwiseProcess* const process = StepwiseProcess::install();

  // Keeps the order of its arguments, which decides the outcome of the tests that look at the
  // first owned context. The _var elements release the references together with the vector.
  std::vector<RTC::ExecutionContext_var>
  contextsOf(std::initializer_list<const Served<ProfiledContext>*> contexts)
  {
    std::vector<RTC::ExecutionContext_var> refs;
    for (const Served<ProfiledContext>* context : contexts)
      refs.emplace_back(context->ref());
    return refs;
  }

  // The String_var frees the ORB's string on return, after its text has been copied into the
  // result.
  std::string stringified(CORBA::Object_ptr obj)
  {
    CORBA::String_var text = process->orb()->object_to_string(obj);
    return text.in();
  }

  // The utility's logger exists from static initialisation on; the manager
  // must still have been built from this process's command line.
  TEST(StepwiseLookup, TheManagerIsBuiltFromTheCommandLineDespiteTheEarlyLogger)
  {
    // The port is picked at run time in SetUp, so this value can only have come from the options
    // passed to the manager there.
    EXPECT_EQ(process->address(),
              RTC::Manager::instance().getConfig().getProperty("corba.nameservers"));
  }

  // Both properties are needed, in either order, and "True" is compared without trimming or case
  // folding. "IOR:0123" is enough for a master, so the IOR is tested for being non-empty and not
  // for leading to an object.
  TEST(StepwiseLookup, OnlyANonEmptyIorWithIsMasterExactlyTrueMakesAMaster)
  {
    struct Row
    {
      const char* what;
      PropertyList properties;
      bool master;
    };
    const std::vector<Row> rows = {
      {"master", {{"IOR", "IOR:0123"}, {"IsMaster", "True"}}, true},
      {"master, other properties first",
       {{"x", "y"}, {"IsMaster", "True"}, {"IOR", "IOR:0123"}},
       true},
      {"lower case", {{"IOR", "IOR:0123"}, {"IsMaster", "true"}}, false},
      {"trailing blank", {{"IOR", "IOR:0123"}, {"IsMaster", "True "}}, false},
      {"leading blank", {{"IOR", "IOR:0123"}, {"IsMaster", " True"}}, false},
      {"empty IOR", {{"IOR", ""}, {"IsMaster", "True"}}, false},
      {"no IOR", {{"IsMaster", "True"}}, false},
      {"no IsMaster", {{"IOR", "IOR:0123"}}, false},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        Served<ProfiledContext> context(process->poa(), row.properties);
        RTC::ExecutionContext_var ref = context.ref();
        // The marker shows that the out argument is written only on success: the "no IsMaster" row
        // does have an IOR, yet the string must stay as it was.
        std::string ior = "untouched";
        EXPECT_EQ(row.master, stepwise::isMasterContext(ref, ior));
        EXPECT_EQ(row.master ? "IOR:0123" : "untouched", ior);
      }
  }

  TEST(StepwiseLookup, AContextThatIsNoExecutionContextServiceIsNoMaster)
  {
    Served<OwningComponent> component(process->poa());
    RTC::LightweightRTObject_var ref = component.ref();
    // The unchecked narrow skips the type test, giving an ExecutionContext reference that really
    // leads to a component. isMasterContext has to notice this itself and answer false instead of
    // throwing, as it does for nil.
    RTC::ExecutionContext_var notAContext = RTC::ExecutionContext::_unchecked_narrow(ref);
    std::string ior;
    EXPECT_FALSE(stepwise::isMasterContext(notAContext, ior));
    EXPECT_FALSE(stepwise::isMasterContext(RTC::ExecutionContext::_nil(), ior));
  }

  TEST(StepwiseLookup, TheServiceComesFromTheProfilesIor)
  {
    Served<RecordingStepwiseService> service(process->poa());
    RTC::StepwiseExecutionContextService_var serviceRef = service.ref();
    Served<ProfiledContext> context(process->poa());
    RTC::ExecutionContextService_var contextRef = context.ref();

    // The profile is filled in by hand, so no context is asked for it. An empty property list is
    // the first case and gives nil.
    RTC::ExecutionContextProfile profile;
    RTC::StepwiseExecutionContextService_var none = stepwise::getServiceFromProfile(profile);
    EXPECT_TRUE(CORBA::is_nil(none)) << "no IOR";

    // Later cases overwrite this one slot, each insertion into the Any replacing the value before
    // it.
    profile.properties.length(1);
    profile.properties[0].name = "IOR";
    profile.properties[0].value <<= stringified(serviceRef).c_str();
    RTC::StepwiseExecutionContextService_var found = stepwise::getServiceFromProfile(profile);
    ASSERT_FALSE(CORBA::is_nil(found));
    EXPECT_TRUE(found->_is_equivalent(serviceRef));

    // A valid reference to an object of another type gives nil, while text that is no reference at
    // all, as below, lets the ORB's exception through. Callers must handle both.
    profile.properties[0].value <<= stringified(contextRef).c_str();
    RTC::StepwiseExecutionContextService_var wrongType = stepwise::getServiceFromProfile(profile);
    EXPECT_TRUE(CORBA::is_nil(wrongType)) << "an execution context is no stepwise service";

    profile.properties[0].value <<= "not an object reference";
    EXPECT_THROW(stepwise::getServiceFromProfile(profile), CORBA::SystemException);
  }

  TEST(StepwiseLookup, OnlyTheFirstOwnedContextCounts)
  {
    Served<RecordingStepwiseService> service(process->poa());
    RTC::StepwiseExecutionContextService_var serviceRef = service.ref();
    const std::string ior = stringified(serviceRef);
    // No "IsMaster" is set here, so finding the service below does not depend on the context being
    // a master.
    Served<ProfiledContext> publishing(process->poa(), PropertyList{{"IOR", ior}});
    Served<ProfiledContext> silent(process->poa());

    // The two components own the same pair of contexts in opposite order, so position alone
    // explains the different results.
    Served<OwningComponent> publishingFirst(process->poa(), contextsOf({&publishing, &silent}));
    Served<OwningComponent> silentFirst(process->poa(), contextsOf({&silent, &publishing}));
    Served<OwningComponent> owningNothing(process->poa());
    RTC::LightweightRTObject_var first = publishingFirst.ref();
    RTC::LightweightRTObject_var second = silentFirst.ref();
    RTC::LightweightRTObject_var none = owningNothing.ref();

    RTC::ExecutionContext_var context = stepwise::getFirstOwnedContext(first);
    RTC::ExecutionContextService_var publishingRef = publishing.ref();
    // Compares the objects referred to, since separate calls may return different pointers for one
    // object.
    EXPECT_TRUE(context->_is_equivalent(publishingRef));
    RTC::ExecutionContext_var noContext = stepwise::getFirstOwnedContext(none);
    EXPECT_TRUE(CORBA::is_nil(noContext));
    RTC::ExecutionContext_var nilComponent =
      stepwise::getFirstOwnedContext(RTC::LightweightRTObject::_nil());
    EXPECT_TRUE(CORBA::is_nil(nilComponent));

    RTC::StepwiseExecutionContextService_var found = stepwise::getComponentStepwiseService(first);
    ASSERT_FALSE(CORBA::is_nil(found));
    EXPECT_TRUE(found->_is_equivalent(serviceRef));
    RTC::StepwiseExecutionContextService_var fromSilent =
      stepwise::getComponentStepwiseService(second);
    EXPECT_TRUE(CORBA::is_nil(fromSilent)) << "the publishing context is only the second";
    RTC::StepwiseExecutionContextService_var fromNone = stepwise::getComponentStepwiseService(none);
    EXPECT_TRUE(CORBA::is_nil(fromNone));
  }

  // A naming context that gives up on every name it is asked to resolve.
  class RefusingContext : public virtual POA_CosNaming::NamingContext
  {
  public:
    typedef CosNaming::NamingContext Interface;

    CORBA::Object_ptr resolve(const CosNaming::Name& name) override
    {
      // The exception carries the context that gave up and the name left to resolve. Inside a
      // request _this() is the reference of the servant being called.
      throw CosNaming::NamingContext::CannotProceed(_this(), name);
    }

    void bind(const CosNaming::Name&, CORBA::Object_ptr) override { refuse(); }
    void rebind(const CosNaming::Name&, CORBA::Object_ptr) override { refuse(); }
    void bind_context(const CosNaming::Name&, CosNaming::NamingContext_ptr) override { refuse(); }
    void rebind_context(const CosNaming::Name&, CosNaming::NamingContext_ptr) override { refuse(); }
    void unbind(const CosNaming::Name&) override { refuse(); }
    CosNaming::NamingContext_ptr new_context() override { refuse(); }
    CosNaming::NamingContext_ptr bind_new_context(const CosNaming::Name&) override { refuse(); }
    void destroy() override { refuse(); }
    void list(CORBA::ULong, CosNaming::BindingList_out, CosNaming::BindingIterator_out) override
    {
      refuse();
    }

  private:
    // The noreturn mark lets overrides with a result, such as new_context(), end in this call
    // without a return statement.
    [[noreturn]] static void refuse() { throw CORBA::NO_IMPLEMENT(); }
  };

  class FindingComponents : public ::testing::Test
  {
  protected:
    // Empties the root before each test, so names bound by an earlier test neither clash with new
    // bindings nor get found by mistake.
    void SetUp() override { process->clearNaming(); }
    static RTC::CorbaNaming& naming() { return process->naming(); }
  };

  TEST_F(FindingComponents, AComponentAliveInItsFirstContextIsFound)
  {
    Served<ProfiledContext> context(process->poa());
    Served<OwningComponent> alive(process->poa(), contextsOf({&context}), true);
    // Shares its context with the living component, so the last argument, what it answers when
    // asked whether it is alive, is the only difference.
    Served<OwningComponent> dead(process->poa(), contextsOf({&context}), false);
    Served<OwningComponent> owningNothing(process->poa());
    Served<ProfiledContext> notAComponent(process->poa());
    RTC::LightweightRTObject_var aliveRef = alive.ref();
    RTC::LightweightRTObject_var deadRef = dead.ref();
    RTC::LightweightRTObject_var owningNothingRef = owningNothing.ref();
    RTC::ExecutionContextService_var notAComponentRef = notAComponent.ref();
    // Id and kind are joined by a dot in the string form, so this binding is looked up as
    // "alive.rtc".
    naming().bind(nameOf({{"alive", "rtc"}}), aliveRef);
    naming().bind(nameOf({{"dead", "rtc"}}), deadRef);
    naming().bind(nameOf({{"nothing", "rtc"}}), owningNothingRef);
    naming().bind(nameOf({{"context", "rtc"}}), notAComponentRef);

    LogMark mark;
    RTC::LightweightRTObject_var found = stepwise::findAliveComponent("alive.rtc");
    ASSERT_FALSE(CORBA::is_nil(found));
    EXPECT_TRUE(found->_is_equivalent(aliveRef));
    for (const char* skipped : {"dead.rtc", "nothing.rtc", "context.rtc"})
      {
        RTC::LightweightRTObject_var none = stepwise::findAliveComponent(skipped);
        EXPECT_TRUE(CORBA::is_nil(none)) << skipped;
      }
    // Being dead, owning no context or not being a component is an ordinary miss: the lookup
    // returns nil and logs no error.
    EXPECT_TRUE(mark.messages("StepwiseUtility").empty());
  }

  TEST_F(FindingComponents, FailuresEndTheLookupWithTheirOwnMessage)
  {
    // An object that is gone from this process, and one in a process that
    // does not exist (nothing listens on the port).
    Served<OwningComponent> gone(process->poa());
    // The reference must be taken while the servant is active. It stays usable as a reference
    // afterwards, but calls on it find no object.
    RTC::LightweightRTObject_var goneRef = gone.ref();
    gone.deactivate();
    const std::string unreachable =
      "corbaloc::127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/nobody";
    // Turning a corbaloc into a reference does not contact the host, so this succeeds and the
    // failure comes only when the lookup uses the object.
    CORBA::Object_var unreachableRef = process->orb()->string_to_object(unreachable.c_str());
    naming().bind(nameOf({{"gone", "rtc"}}), goneRef);
    naming().bind(nameOf({{"unreachable", "rtc"}}), unreachableRef);
    Served<OwningComponent> plain(process->poa());
    RTC::LightweightRTObject_var plainRef = plain.ref();
    naming().bind(nameOf({{"plain", "rtc"}}), plainRef);
    Served<RefusingContext> refusing(process->poa());
    CosNaming::NamingContext_var refusingRef = refusing.ref();
    // Bound as a context, so that resolving "refusing.ctx/below.rtc" is passed on to the servant's
    // resolve() with "below.rtc". "plain.rtc" is bound as an object instead, so a path through it
    // ends in NotFound.
    process->naming().getRootContext()->bind_context(nameOf({{"refusing", "ctx"}}), refusingRef);

    struct Row
    {
      const char* name;
      std::vector<std::string> messages;
    };
    // The lists are compared whole, so each row fixes the number of errors as well as their text.
    // An unreachable process is passed over silently, whereas a deactivated object counts as an
    // unknown error. The blank after "NotFound:" belongs to the message.
    const std::vector<Row> rows = {
      {"missing.rtc", {"NotFound: "}},
      {"plain.rtc/below.rtc", {"NotFound: "}},
      {"refusing.ctx/below.rtc", {"CannotProceed: "}},
      {"", {"InvalidName: "}},
      {"unreachable.rtc", {}},
      {"gone.rtc", {"unknown error"}},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.name);
        // Set anew for each row, so that messages from earlier rows are not counted.
        LogMark mark;
        RTC::LightweightRTObject_var none = stepwise::findAliveComponent(row.name);
        EXPECT_TRUE(CORBA::is_nil(none));
        EXPECT_EQ(row.messages, mark.messages("StepwiseUtility"));
      }
  }
} // namespace
