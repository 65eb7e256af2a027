// rtctl rm against a naming service with a stale name, an empty and a full
// context, and a live component; and rtctl finding its naming service in
// rtc.conf (working folder or -f) as the components do.
#include "rtctl_runner.h"
#include "timedlong_system.h"

#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestOrb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace
{
  using ::testing::HasSubstr;

  // Builds a name of a single component: "gone0" and "rtc" stand for gone0.rtc. The c_str()
  // pointers are const, so by the CORBA mapping the strings are copied and the name does not
  // depend on the arguments' lifetime.
  CosNaming::Name nameOf(const std::string& id, const std::string& kind)
  {
    CosNaming::Name name;
    name.length(1);
    name[0].id = id.c_str();
    name[0].kind = kind.c_str();
    return name;
  }

  // Besides the TimedLong hosts: gone0.rtc (nobody listens at its
  // address), empty.cxt/ and full.cxt/ holding gone1.rtc, at the root.
  class NamingCleanup : public TimedLongSystem
  {
  protected:
    void SetUp() override
    {
      TimedLongSystem::SetUp();
      CosNaming::NamingContextExt_var root = naming.root();
      // A port found free has no listener, so the reference is well formed but calls on it fail,
      // which is what makes a name stale.
      const std::string stale =
        "corbaloc::127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/gone";
      CORBA::Object_var gone = testOrb()->string_to_object(stale.c_str());
      // The same dead reference is bound twice, here at the root and below in full.cxt, so that
      // removal can be tried at both levels.
      root->bind(nameOf("gone0", "rtc"), gone);
      CosNaming::NamingContext_var empty = root->bind_new_context(nameOf("empty", "cxt"));
      CosNaming::NamingContext_var full = root->bind_new_context(nameOf("full", "cxt"));
      full->bind(nameOf("gone1", "rtc"), gone);
    }

    // An empty name gives a path ending in "/", which addresses the root context itself.
    std::string at(const std::string& name) const { return "/" + naming.address() + "/" + name; }
    // The host context as ls prints it, dots of the host name escaped.
    std::string escapedHostContext() const
    {
      std::string escaped;
      // In a printed name a dot separates id and kind, so dots within the id are escaped: the host
      // pc.lab appears as pc\.lab.host_cxt.
      for (const char c : localHostName())
        escaped += c == '.' ? std::string("\\.") : std::string(1, c);
      return escaped + ".host_cxt";
    }
  };

  TEST_F(NamingCleanup, RemovesStaleNamesAndEmptyContextsOnly)
  {
    const RtctlRun removed =
      runRtctl({"rm", at("gone0.rtc"), at("empty.cxt"), at("full.cxt/gone1.rtc")});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // One line for each removed name, in the order of the arguments.
    EXPECT_EQ(removed.out,
              at("gone0.rtc") + "\n" + at("empty.cxt") + "\n" + at("full.cxt/gone1.rtc") + "\n");
    for (const char* name : {"gone0.rtc", "empty.cxt", "full.cxt/gone1.rtc"})
      EXPECT_FALSE(naming.isBound(name)) << name;
    EXPECT_TRUE(naming.isBound("full.cxt")) << "the context was not named";

    // A live component, a context with entries and an unbound name stay,
    // each named; what can go still goes.
    CosNaming::NamingContext_var full =
      CosNaming::NamingContext::_narrow(CORBA::Object_var(naming.resolve("full.cxt")));
    // The first rm left full.cxt empty, so it needs a new entry before it can be refused as a
    // context with entries.
    full->bind_new_context(nameOf("inner", "cxt"));
    const std::string live = componentPath("TimedLongSender0");
    // The order matters: full.cxt is tried while inner.cxt is still in it. Named the other way
    // round, it would be empty by its turn and would be removed.
    const RtctlRun refused =
      runRtctl({"rm", live, at("full.cxt"), at("never.rtc"), at("full.cxt/inner.cxt")});
    // A single refusal is enough for status 1, even though inner.cxt was removed in the same run.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, at("full.cxt/inner.cxt") + "\n");
    EXPECT_THAT(refused.err, HasSubstr(live + " answers; end it with 'rtctl exit' first"));
    EXPECT_THAT(refused.err, HasSubstr(at("full.cxt") + " is a context with entries"));
    EXPECT_THAT(refused.err, HasSubstr("no such object: " + at("never.rtc")));
    EXPECT_TRUE(naming.isBound(defaultComponentName("TimedLongSender0")));
    EXPECT_TRUE(naming.isBound("full.cxt"));

    // A path with a port part cannot name a binding, so it is rejected as wrong usage with status
    // 2.
    EXPECT_EQ(runRtctl({"rm", at("gone0.rtc:port")}).status, 2);
  }

  TEST_F(NamingCleanup, ListingWithCleanUnbindsTheStaleNamesItListed)
  {
    const RtctlRun top = runRtctl({"ls", "--clean", at("")});
    EXPECT_EQ(top.status, 0) << top.err;
    // The listing as without --clean (sorted by name), then what was removed.
    std::istringstream lines(top.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
      all.push_back(line);
    // Four entries of the root and one line for the removed name; the ranges and the index below
    // rely on this count.
    ASSERT_EQ(5u, all.size()) << top.out;
    // Compared as a set, because the place of the host context in the sorted listing depends on
    // the host's name. Contexts end in a slash, and a star marks the stale name.
    EXPECT_EQ(
      std::set<std::string>({"empty.cxt/", "full.cxt/", "*gone0.rtc", escapedHostContext() + "/"}),
      std::set<std::string>(all.begin(), all.begin() + 4));
    EXPECT_EQ("removed " + at("gone0.rtc"), all[4]);
    EXPECT_FALSE(naming.isBound("gone0.rtc"));
    EXPECT_TRUE(naming.isBound("full.cxt/gone1.rtc")) << "below the listed context only with -R";

    // The short form of --clean together with -R, which takes the clean-up into the contexts below
    // the root.
    const RtctlRun deep = runRtctl({"ls", "-R", "-C", at("")});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_NE(std::string::npos, deep.out.find("removed " + at("full.cxt/gone1.rtc") + "\n"))
      << deep.out;
    EXPECT_FALSE(naming.isBound("full.cxt/gone1.rtc"));
    // The recursion also visits the host context, so this shows that names of answering components
    // survive it.
    for (const char* live : {"TimedLongSender0", "TimedLongReceiver0"})
      EXPECT_TRUE(naming.isBound(defaultComponentName(live))) << live;
    EXPECT_TRUE(naming.isBound("empty.cxt")) << "contexts stay";
  }

  // rtctl run in a folder of the test's own, without RTCTL_NAMESERVER.
  RtctlRun rtctlIn(const std::string& folder, const std::vector<std::string>& args)
  {
    return runRtctl(args, {}, folder);
  }

  TEST_F(NamingCleanup, FindsTheNamingServiceInRtcConfLikeTheComponents)
  {
    TempDir folder("rtctl_conf");
    // A comment, a list of two servers and a key of another kind, as a components' file may have
    // them. The test's own server comes first in the list, and its entries are the ones expected
    // below.
    folder.write("rtc.conf", "# the components' file\ncorba.nameservers: " + naming.address() +
                               ", localhost:2809\nlogger.enable: NO\n");
    const std::string hostContext = localHostName() + ".host_cxt/";
    // Without a path `ls` lists the root of the service it found, so these entries show which one
    // that was.
    const RtctlRun local = rtctlIn(folder.path(), {"ls"});
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_THAT(local.out, HasSubstr(hostContext));
    EXPECT_THAT(local.out, HasSubstr("*gone0.rtc"));

    // This folder has no rtc.conf, so here only -f can lead to the naming service.
    TempDir elsewhere("rtctl_conf_other");
    const std::string file = folder.path() + "/rtc.conf";
    // The path is relative to the root of the service found. Status 0 with no output means that
    // the empty context was reached.
    const RtctlRun named = rtctlIn(elsewhere.path(), {"-f", file, "ls", "empty.cxt"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "");

    // A file named with -f must exist: the run ends with status 2 and does not go on to some other
    // naming service.
    const RtctlRun missing =
      rtctlIn(elsewhere.path(), {"-f", elsewhere.path() + "/none.conf", "ls"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err,
                HasSubstr("cannot read configuration file '" + elsewhere.path() + "/none.conf'"));
    // The port is not a number, so the value is refused. The message quotes it as 'host:port',
    // which shows that "=" separates key and value just as ":" does in the file above.
    elsewhere.write("bad.conf", "corba.nameservers = host:port\n");
    const RtctlRun bad = rtctlIn(elsewhere.path(), {"-f", elsewhere.path() + "/bad.conf", "ls"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("bad.conf: corba.nameservers 'host:port'"));
  }
} // namespace
