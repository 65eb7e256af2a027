// Listing and resolving the bindings of the naming service.
#include "detail/NamingBrowser.h"

#include "stepwise/stepwise_process.h"
#include "stepwise/stepwise_servants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  StepwiseProcess* const process = StepwiseProcess::install();

  // Every test starts from an emptied naming service and browses it through the process's one
  // browser. The servants and references made on the way belong to the fixture, so bound objects
  // keep answering until the test is over.
  class NamingBrowsing : public ::testing::Test
  {
  protected:
    void SetUp() override { process->clearNaming(); }

    static RTC::CorbaNaming& naming() { return process->naming(); }
    static CosNaming::NamingContext_ptr root() { return naming().getRootContext(); }

    // A fresh object, served until the test ends. Borrowed.
    CORBA::Object_ptr newObject()
    {
      // A list leaves its elements where they are as it grows, so servants already being served
      // never move when a test asks for more objects.
      m_servants.emplace_back(process->poa());
      m_refs.emplace_back(m_servants.back().ref());
      return m_refs.back().in();
    }

    CORBA::Object_ptr bindObject(const CosNaming::Name& name)
    {
      CORBA::Object_ptr obj = newObject();
      // Contexts missing on the way to a compound name are created by this call, so tests can bind
      // first.ctx/a1.rtc without making first.ctx beforehand.
      naming().bind(name, obj);
      return obj;
    }

    // A new naming context bound under name; a new reference.
    CosNaming::NamingContext_ptr bindContext(const CosNaming::Name& name)
    {
      return naming().bindNewContext(name);
    }

    static std::vector<std::string> browse(const std::string& kind)
    {
      return stepwise::getNamingBrowser()->browse(kind);
    }

    // Used where the listing order is not under test. Duplicates stay in, so an object listed
    // twice still fails the comparison.
    static std::vector<std::string> sorted(std::vector<std::string> names)
    {
      std::sort(names.begin(), names.end());
      return names;
    }

  private:
    std::list<Served<OwningComponent>> m_servants;
    // Declared after the servants and so destroyed before them: the references are released while
    // their servants still exist.
    std::list<CORBA::Object_var> m_refs;
  };

  TEST_F(NamingBrowsing, AnEmptyNamingServiceYieldsNothingAndLogsNothing)
  {
    // Set before the browser is fetched, so if this is the first test to browse, the browser's
    // creation has to be silent too.
    LogMark mark;
    EXPECT_TRUE(browse("rtc").empty());
    EXPECT_TRUE(mark.messages("").empty());
  }

  TEST_F(NamingBrowsing, OnlyTheExactKindIsCollected)
  {
    // The kinds differ from "rtc" only by case, a space or an extra letter, so a match that trims,
    // ignores case or compares prefixes would collect too much.
    for (const auto& part : std::vector<std::pair<const char*, const char*>>{
           {"a", "rtc"}, {"b", "RTC"}, {"c", "rtc "}, {"d", " rtc"}, {"e", ""}, {"f", "rtcx"}})
      bindObject(nameOf({part}));

    // The empty kind is no wildcard: it finds just the binding without a kind, whose name is
    // written "e" with no trailing dot.
    const std::map<std::string, std::vector<std::string>> expected = {
      {"rtc", {"a.rtc"}}, {"RTC", {"b.RTC"}}, {"rtc ", {"c.rtc "}}, {"", {"e"}}};
    for (const auto& row : expected)
      EXPECT_EQ(row.second, browse(row.first)) << "kind '" << row.first << "'";
  }

  TEST_F(NamingBrowsing, ACollectedNameResolvesBackToItsObject)
  {
    struct Row
    {
      CosNaming::Name name;
      std::string expected;
    };
    // Dots, slashes and backslashes inside an id are escaped so that they are not read as
    // separators. The id left/right, for example, comes back as left\/right, while the slash
    // between components stays bare.
    const std::vector<Row> rows = {
      {nameOf({{"h", "host_cxt"}, {"x", "ctx"}, {"y", "ctx"}, {"comp", "rtc"}}),
       "h.host_cxt/x.ctx/y.ctx/comp.rtc"},
      {nameOf({{"host.example.com", "host_cxt"}, {"comp0", "rtc"}}),
       "host\\.example\\.com.host_cxt/comp0.rtc"},
      {nameOf({{"left/right", "host_cxt"}, {"back\\slash", "rtc"}}),
       "left\\/right.host_cxt/back\\\\slash.rtc"},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.expected);
        // SetUp clears only once per test; without this, the bindings of earlier rows would show
        // up in the single-name comparison below.
        process->clearNaming();
        CORBA::Object_ptr obj = bindObject(row.name);

        const std::vector<std::string> names = browse("rtc");
        // Must be fatal, because names[0] is read next and an empty result has no such element.
        ASSERT_EQ(std::vector<std::string>{row.expected}, names);
        CORBA::Object_var resolved = stepwise::getNamingBrowser()->resolve(names[0].c_str());
        EXPECT_TRUE(resolved->_is_equivalent(obj));
      }
  }

  TEST_F(NamingBrowsing, SubContextsAreWalkedDepthFirstInIteratorOrder)
  {
    bindObject(nameOf({{"first", "ctx"}, {"a1", "rtc"}}));
    bindObject(nameOf({{"first", "ctx"}, {"a2", "rtc"}}));
    bindObject(nameOf({{"second", "ctx"}, {"b1", "rtc"}}));
    bindObject(nameOf({{"top", "rtc"}}));

    // The order in which the naming service lists each context's bindings.
    auto listed = [](CosNaming::NamingContext_ptr context) {
      CosNaming::BindingList_var bindings;
      CosNaming::BindingIterator_var iterator;
      // Up to 100 bindings arrive directly in the list. The contexts here hold three at most, so
      // the iterator is never needed.
      context->list(100, bindings, iterator);
      std::vector<std::string> ids;
      for (CORBA::ULong i = 0; i < bindings->length(); ++i)
        ids.push_back(bindings[i].binding_name[0].id.in());
      return ids;
    };
    CORBA::Object_var first = naming().resolve("first.ctx");
    CORBA::Object_var second = naming().resolve("second.ctx");
    const std::map<std::string, std::vector<std::string>> inside = {
      {"first", listed(CosNaming::NamingContext::_narrow(first))},
      {"second", listed(CosNaming::NamingContext::_narrow(second))}};
    // Each context's contents stand where the context itself was listed. If the root lists first,
    // top, second, then the a1 and a2 names come before top.rtc and b1 comes after it.
    std::vector<std::string> expected;
    for (const std::string& id : listed(root()))
      {
        if (id == "top")
          expected.push_back("top.rtc");
        else
          for (const std::string& inner : inside.at(id))
            expected.push_back(id + ".ctx/" + inner + ".rtc");
      }

    // Compared unsorted, since the order is what this test is about.
    EXPECT_EQ(expected, browse("rtc"));
  }

  TEST_F(NamingBrowsing, AContextBindingThatIsNoContextIsReportedAndSkipped)
  {
    // A checked narrow would ask the object and return nil, as it is no context; the unchecked one
    // gives a reference of the wrong type that can be bound as a context.
    CosNaming::NamingContext_var notAContext =
      CosNaming::NamingContext::_unchecked_narrow(newObject());
    root()->bind_context(nameOf({{"fake", "ctx"}}), notAContext);
    bindObject(nameOf({{"plain", "rtc"}}));
    bindObject(nameOf({{"real", "ctx"}, {"inner", "rtc"}}));

    LogMark mark;
    EXPECT_EQ(sorted({"plain.rtc", "real.ctx/inner.rtc"}), sorted(browse("rtc")));
    // Exactly one message: the bad binding is reported once, and the walk still reaches its
    // siblings.
    EXPECT_EQ(std::vector<std::string>{"context object resolve fail"}, mark.messages(""));
  }

  TEST_F(NamingBrowsing, ANilBindingResolvesToNilAndIsReported)
  {
    // The name exists but holds no object, so the lookup itself succeeds and the nil result is
    // what has to be handled.
    naming().bind(nameOf({{"nothing", "rtc"}}), CORBA::Object::_nil());

    LogMark mark;
    CORBA::Object_var obj = stepwise::getNamingBrowser()->resolve("nothing.rtc");
    EXPECT_TRUE(CORBA::is_nil(obj));
    EXPECT_EQ(std::vector<std::string>{"Resolve object fail"}, mark.messages(""));
  }

  // Contexts that a naming client made and bound as plain objects (binding
  // type nobject, as OpenRTM-aist 1.1's bindByString binds the host
  // contexts it creates) are walked as those bound as contexts are; a
  // plain object of another kind is still passed over, and one that does
  // not answer any more is taken for no context.
  TEST_F(NamingBrowsing, ContextsBoundAsPlainObjectsAreWalkedToo)
  {
    CosNaming::NamingContext_var host = root()->new_context();
    // Binding with bind instead of bind_context records a plain object. This must precede the next
    // line, which would otherwise create myhost.host_cxt as a proper context.
    root()->bind(nameOf({{"myhost", "host_cxt"}}), host.in());
    bindObject(nameOf({{"myhost", "host_cxt"}, {"frame_view0", "rtc"}}));
    CosNaming::NamingContext_var deeper = host->new_context();
    host->bind(nameOf({{"deeper", "cxt"}}), deeper.in());
    bindObject(nameOf({{"myhost", "host_cxt"}, {"deeper", "cxt"}, {"inner", "rtc"}}));
    bindObject(nameOf({{"other", "mgr"}}));
    // The root, bound below itself as a plain object, shows that the cycle check covers contexts
    // found this way as well.
    root()->bind(nameOf({{"again", "host_cxt"}}), root());
    Served<OwningComponent> goneServant(process->poa());
    CORBA::Object_var gone = goneServant.ref();
    naming().bind(nameOf({{"gone", "obj"}}), gone.in());
    // Deactivated only after binding, so the name remains while its object no longer answers.
    goneServant.deactivate();

    LogMark mark;
    EXPECT_EQ(sorted({"myhost.host_cxt/frame_view0.rtc", "myhost.host_cxt/deeper.cxt/inner.rtc"}),
              sorted(browse("rtc")));
    // Only the cycle is warned about; the live non-context other.mgr and the dead gone.obj are
    // passed over without a warning.
    EXPECT_EQ(
      std::vector<std::string>{"context bound inside itself not entered again: again.host_cxt"},
      mark.messages("", "WARNING"));
  }

  // A context bound inside itself is not entered again below itself, so the
  // walk ends and lists every object once; a context bound under two names
  // elsewhere is no cycle and is listed under both.
  TEST_F(NamingBrowsing, ContextsBoundInsideThemselvesAreNotEnteredAgain)
  {
    bindObject(nameOf({{"top", "rtc"}}));
    root()->bind_context(nameOf({{"loop", "ctx"}}), root());
    CosNaming::NamingContext_var outer = bindContext(nameOf({{"outer", "ctx"}}));
    bindObject(nameOf({{"outer", "ctx"}, {"inner", "rtc"}}));
    CosNaming::NamingContext_var middle =
      bindContext(nameOf({{"outer", "ctx"}, {"middle", "ctx"}}));
    // A longer cycle than loop.ctx: outer leads to middle, whose back leads to outer again. The
    // warning gives the whole path at which the walk turned round.
    middle->bind_context(nameOf({{"back", "ctx"}}), outer);
    CosNaming::NamingContext_var shared = bindContext(nameOf({{"one", "ctx"}}));
    // The same context under a second name, but not below itself. The check may therefore compare
    // only with the contexts on the current path; skipping every context already visited would
    // lose one of the two leaf names.
    root()->bind_context(nameOf({{"two", "ctx"}}), shared);
    bindObject(nameOf({{"one", "ctx"}, {"leaf", "rtc"}}));

    LogMark mark;
    EXPECT_EQ(sorted({"top.rtc", "outer.ctx/inner.rtc", "one.ctx/leaf.rtc", "two.ctx/leaf.rtc"}),
              sorted(browse("rtc")));
    EXPECT_EQ(
      sorted({"context bound inside itself not entered again: loop.ctx",
              "context bound inside itself not entered again: outer.ctx/middle.ctx/back.ctx"}),
      sorted(mark.messages("", "WARNING")));
  }

} // namespace
