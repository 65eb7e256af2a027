// The naming client against a real naming service.
#include <rtm/CorbaNaming.h>

#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/Served.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <string>

namespace
{
  // An object that is not a naming context.
  class EmptyIterator : public POA_CosNaming::BindingIterator
  {
  public:
    typedef CosNaming::BindingIterator Interface;

    CORBA::Boolean next_one(CosNaming::Binding_out b) override
    {
      // An out parameter of this kind must not be left null in the CORBA C++ mapping, even when
      // the call returns false, so an empty binding is handed over to the caller.
      b = new CosNaming::Binding();
      return false;
    }
    CORBA::Boolean next_n(CORBA::ULong, CosNaming::BindingList_out bl) override
    {
      // As in next_one, an empty list rather than null goes with the false that says nothing is
      // left.
      bl = new CosNaming::BindingList();
      return false;
    }
    void destroy() override {}
  };

  // One naming service is shared by the whole suite, while each test gets its own client. Clearing
  // the root before and after each test keeps names from passing between tests.
  class CorbaNamingServiceTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite() { service.reset(new NamingService()); }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override
    {
      naming.reset(new RTC::CorbaNaming(testOrb(), service->address().c_str()));
      // Empties the root before the object is made. newContext creates a context without binding
      // it, so rootNames stays empty until a test binds something.
      naming->clearAll();
      // Any object reference will do as a bound object.
      object = naming->newContext();
    }
    void TearDown() override
    {
      // Removing a name does not end the object it named, so the context is destroyed explicitly.
      // It is nil when SetUp ended before creating it.
      if (!CORBA::is_nil(object))
        object->destroy();
      naming->clearAll();
    }

    // The names directly under the root, in their escaped string form; a set, so that the
    // service's listing order does not matter. At most 1000 are fetched and the iterator for the
    // rest is not read.
    std::set<std::string> rootNames()
    {
      CosNaming::BindingList_var bindings;
      CosNaming::BindingIterator_var rest;
      naming->list(naming->getRootContext(), 1000, bindings, rest);
      std::set<std::string> names;
      for (CORBA::ULong i = 0; i < bindings->length(); ++i)
        {
          CORBA::String_var text = naming->toString(bindings[i].binding_name);
          names.insert(text.in());
        }
      return names;
    }

    static std::unique_ptr<NamingService> service;
    std::unique_ptr<RTC::CorbaNaming> naming;
    CosNaming::NamingContext_var object;
  };

  std::unique_ptr<NamingService> CorbaNamingServiceTest::service;

  TEST_F(CorbaNamingServiceTest, RebindCreatesMissingContextsAndResolvesBack)
  {
    // The text holds a backslash before each dot that belongs to the id. The unescaped dot
    // separates id and kind, giving "host.example.com" and "host_cxt"; the slash separates the
    // context from the object.
    const char* name = "host\\.example\\.com.host_cxt/TestComp0.rtc";
    naming->rebindByString(name, object);

    CORBA::Object_var resolved = naming->resolve(name);
    // A resolved reference is a new one, so it is compared by the object it denotes and not by
    // pointer.
    EXPECT_TRUE(resolved->_is_equivalent(object));
    // The same text is understood by the service's own string syntax.
    CORBA::Object_var direct = service->resolve(name);
    EXPECT_TRUE(direct->_is_equivalent(object));
    EXPECT_TRUE(naming->isNamingContext("host\\.example\\.com.host_cxt"));
    EXPECT_EQ(std::set<std::string>{"host\\.example\\.com.host_cxt"}, rootNames());
  }

  TEST_F(CorbaNamingServiceTest, RebindReplacesAndBindRefusesAnExistingName)
  {
    // A second object, so that the resolve below can tell which of the two is bound.
    CosNaming::NamingContext_var other = naming->newContext();
    naming->bindByString("a.ctx/obj.rtc", object);
    EXPECT_THROW(naming->bindByString("a.ctx/obj.rtc", other), RTC::CorbaNaming::AlreadyBound);

    naming->rebindByString("a.ctx/obj.rtc", other);
    CORBA::Object_var resolved = naming->resolve("a.ctx/obj.rtc");
    EXPECT_TRUE(resolved->_is_equivalent(other));
    // TearDown destroys only the fixture's object, so this one is destroyed here; its name goes
    // with clearAll.
    other->destroy();
  }

  TEST_F(CorbaNamingServiceTest, WithoutForceMissingContextsAreNotFound)
  {
    // The last argument turns off the creation of missing contexts that the other tests rely on.
    EXPECT_THROW(naming->bindByString("missing.ctx/obj.rtc", object, false),
                 RTC::CorbaNaming::NotFound);
    EXPECT_THROW(naming->rebindByString("missing.ctx/obj.rtc", object, false),
                 RTC::CorbaNaming::NotFound);
    // A refused call must not leave a context behind either.
    EXPECT_TRUE(rootNames().empty());
  }

  TEST_F(CorbaNamingServiceTest, PathThroughAnObjectCannotProceed)
  {
    // The naming code asks the leaf for its type while it walks the path.
    Served<EmptyIterator> leaf(testPOA());
    CosNaming::BindingIterator_var leafRef = leaf.ref();
    naming->bindByString("leaf.rtc", leafRef);
    // Creating missing contexts does not help here: "leaf.rtc" exists but is no context, so the
    // path cannot go below it.
    EXPECT_THROW(naming->rebindByString("leaf.rtc/below.rtc", object),
                 RTC::CorbaNaming::CannotProceed);
  }

  TEST_F(CorbaNamingServiceTest, UnbindLeavesTheContextAbove)
  {
    naming->rebindByString("h.host_cxt/c0.rtc", object);
    naming->rebindByString("h.host_cxt/c1.rtc", object);
    naming->unbind("h.host_cxt/c0.rtc");
    EXPECT_THROW(CORBA::Object_var(naming->resolve("h.host_cxt/c0.rtc")),
                 RTC::CorbaNaming::NotFound);
    CORBA::Object_var still = naming->resolve("h.host_cxt/c1.rtc");
    EXPECT_FALSE(CORBA::is_nil(still));
    naming->unbind("h.host_cxt/c1.rtc");
    // The context stays bound even after its last name is gone.
    EXPECT_TRUE(naming->isNamingContext("h.host_cxt"));
  }

  TEST_F(CorbaNamingServiceTest, BindNewContextAndClearAll)
  {
    // Creates x.ctx and y.ctx on the way, as neither exists after SetUp.
    CosNaming::NamingContext_var deep = naming->bindNewContext("x.ctx/y.ctx/z.ctx");
    ASSERT_FALSE(CORBA::is_nil(deep));
    EXPECT_TRUE(naming->isNamingContext("x.ctx/y.ctx/z.ctx"));
    naming->rebindByString("x.ctx/y.ctx/z.ctx/obj.rtc", object);
    naming->clearAll();
    EXPECT_TRUE(rootNames().empty());
    // The client must still reach the service once everything has been cleared.
    EXPECT_TRUE(naming->isAlive());
  }

  TEST_F(CorbaNamingServiceTest, BindOrResolveReturnsTheExistingBinding)
  {
    CosNaming::NamingContext_var other = naming->newContext();
    CosNaming::Name name = naming->toName("shared.rtc");
    CORBA::Object_var first = naming->bindOrResolve(naming->getRootContext(), name, object);
    // The name is taken by now, so the call returns the first object and leaves the second
    // unbound.
    CORBA::Object_var second = naming->bindOrResolve(naming->getRootContext(), name, other);
    EXPECT_TRUE(second->_is_equivalent(object));
    other->destroy();
  }

  // Uses no fixture, so no naming service is started for it.
  TEST(CorbaNamingUnreachable, ConstructionFailsWithBadAlloc)
  {
    std::string address = "127.0.0.1:" + std::to_string(freeLoopbackPort());
    // The constructor reports a service it cannot reach as std::bad_alloc and not as a CORBA
    // exception.
    EXPECT_THROW(RTC::CorbaNaming(testOrb(), address.c_str()), std::bad_alloc);
  }
} // namespace
