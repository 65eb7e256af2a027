// rtctl against a naming service holding contexts, a dotted host context,
// a stale component name and a context cycle: listing, zombies, missing
// names, unreachable servers and bad input.
#include "rtctl_runner.h"

#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/SilentServer.h"
#include "support/TestOrb.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
  // Builds the structured form of a name, one id and kind per pair. Dots inside an id, as in
  // "host.example.com", need no escaping here, unlike in the string form.
  CosNaming::Name nameOf(const std::vector<std::pair<std::string, std::string>>& parts)
  {
    CosNaming::Name name;
    name.length(parts.size());
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      {
        name[i].id = parts[i].first.c_str();
        name[i].kind = parts[i].second.c_str();
      }
    return name;
  }

  // Root: host.example.com.host_cxt/ holding gone0.rtc (a reference to a
  // port nobody listens on) and back.cxt/ (the root again).
  class NamingListing : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      CosNaming::NamingContextExt_var root = naming.root();
      CosNaming::NamingContext_var host =
        root->bind_new_context(nameOf({{"host.example.com", "host_cxt"}}));
      // The reference is well formed, but nobody listens on its port, so each call through it
      // fails with TRANSIENT. That is what makes the entry a zombie.
      const std::string stale =
        "corbaloc::127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/gone";
      CORBA::Object_var gone = testOrb()->string_to_object(stale.c_str());
      host->bind(nameOf({{"gone0", "rtc"}}), gone);
      // Closes a cycle: back.cxt leads to the root, which leads to this context again. A recursive
      // listing that followed it blindly would never end.
      host->bind_context(nameOf({{"back", "cxt"}}), root);
    }

    // The text that replaces "@" in the cases; it depends on the address this run's naming service
    // was given.
    std::string server() const { return "/" + naming.address(); }

    NamingService naming;
  };

  struct ListingCase
  {
    std::vector<std::string> args; // "@" stands for "/<naming address>"
    // Such cases use paths without a leading slash, or none at all, and rely on the variable to
    // name the server.
    bool relativeToServer;         // RTCTL_NAMESERVER set to the naming address
    int status;
    std::string out; // "@" as above
    std::string err;
  };

  std::string expand(std::string text, const std::string& server)
  {
    // The search goes on behind the inserted text, so the replacement is never scanned itself.
    // With server "/h:1", "@:" becomes "/h:1:" and the next "@" is looked for from the colon on.
    for (std::size_t at = text.find('@'); at != std::string::npos;
         at = text.find('@', at + server.size()))
      text.replace(at, 1, server);
    return text;
  }

  TEST_F(NamingListing, ListsMarksZombiesAndReportsFailures)
  {
    // Status 0 covers listings that contain zombies, 1 is an operation that failed on a
    // well-formed request, and 2 is bad input. The recursive case prints back.cxt/ but no section
    // for it, which shows that the cycle is cut. In the con case the first path is refused for
    // lacking a port, so it does not matter that the second one leads nowhere.
    const std::vector<ListingCase> cases = {
      {{"ls", "@"}, false, 0, "host.example.com.host_cxt/\n", ""},
      {{"ls", "-l", "@/host.example.com.host_cxt"},
       false,
       0,
       "-         back.cxt/\nZombie    *gone0.rtc\n",
       ""},
      {{"ls", "@/host.example.com.host_cxt/gone0.rtc"}, false, 0, "*gone0.rtc\n", ""},
      {{"ls", "-R", "@"},
       false,
       0,
       "@:\nhost.example.com.host_cxt/\n\n@/host.example.com.host_cxt:\nback.cxt/\n*gone0.rtc\n",
       ""},
      {{"ls", "host.example.com.host_cxt"}, true, 0, "back.cxt/\n*gone0.rtc\n", ""},
      {{"ls"}, true, 0, "host.example.com.host_cxt/\n", ""},
      {{"cat", "@/host.example.com.host_cxt/nope.rtc"},
       false,
       1,
       "",
       "rtctl: no such object: @/host.example.com.host_cxt/nope.rtc\n"},
      {{"act", "host.example.com.host_cxt/nope.rtc"},
       true,
       1,
       "",
       "rtctl: no such object: @/host.example.com.host_cxt/nope.rtc\n"},
      {{"cat", "@/host.example.com.host_cxt/gone0.rtc"},
       false,
       1,
       "",
       "rtctl: cannot reach @/host.example.com.host_cxt/gone0.rtc: TRANSIENT\n"},
      {{"cat", "@/host.example.com.host_cxt"},
       false,
       1,
       "",
       "rtctl: @/host.example.com.host_cxt is not an RT component\n"},
      {{"cat", "@:abc/x.rtc"},
       false,
       2,
       "",
       "rtctl: bad path '@:abc/x.rtc': name server '" + naming.address() +
         ":abc' has a bad port 'abc'\n"},
      {{"con", "@/host.example.com.host_cxt/gone0.rtc", "@/h.host_cxt/b.rtc:in"},
       false,
       2,
       "",
       "rtctl: '@/host.example.com.host_cxt/gone0.rtc' names no port; give <component "
       "path>:<port>\n"},
    };
    for (const ListingCase& c : cases)
      {
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
          args.push_back(expand(arg, server()));
        // Stays empty for absolute paths, so those cases pass no name server setting to the tool.
        std::map<std::string, std::string> env;
        if (c.relativeToServer)
          env["RTCTL_NAMESERVER"] = naming.address();
        const RtctlRun run = runRtctl(args, env);
        // Labels a failure with the verb and its last argument; a bare "ls" has no second part to
        // add.
        const std::string what = args[0] + (args.size() > 1 ? " " + args.back() : "");
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
        // The expected texts are expanded too, since the tool prints full paths even where a
        // relative one was typed.
        EXPECT_EQ(run.out, expand(c.out, server())) << what;
        EXPECT_EQ(run.err, expand(c.err, server())) << what;
      }
  }

  // Entries whose objects accept connections and never answer are asked at
  // once under one bound and shown as not answering; --clean leaves them
  // bound (they may only be busy) and removes the stale one.
  TEST(NamingListingSilentEntries, AreAskedAtOnceAndShownAsNotAnswering)
  {
    NamingService naming;
    CosNaming::NamingContextExt_var root = naming.root();
    // Asked one after another, each for the tool's whole call bound, they
    // would outlast the run's guard.
    const int count = 8;
    // Owns the listeners until the end of the test. If one were destroyed early, its port would
    // refuse connections and its entry would no longer count as merely silent.
    std::vector<std::unique_ptr<SilentServer>> servers;
    std::string silentLines;
    for (int i = 0; i < count; ++i)
      {
        // Each entry has a listener of its own, so one that is slow to give up cannot be excused
        // by another.
        servers.emplace_back(new SilentServer);
        const std::string id = "slow" + std::to_string(i);
        CORBA::Object_var silent = testOrb()->string_to_object(
          ("corbaloc::" + servers.back()->address() + "/" + id).c_str());
        root->bind(nameOf({{id, "rtc"}}), silent);
        // Collects the expected lines from slow0 to slow7, with the state padded to the
        // ten-character column.
        silentLines += "NoAnswer  " + id + ".rtc\n";
      }
    const std::string stale = "corbaloc::127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/gone";
    CORBA::Object_var gone = testOrb()->string_to_object(stale.c_str());
    // Bound last but expected first in the listing, so the output does not follow the order of
    // binding.
    root->bind(nameOf({{"gone0", "rtc"}}), gone);

    const std::string server = "/" + naming.address();
    // The cleaning run comes first and reports its removal after the listing. The second run asks
    // for one silent entry by its own path and must show it in the same way.
    const std::vector<ListingCase> steps = {
      {{"ls", "-l", "--clean", server},
       false,
       0,
       "Zombie    *gone0.rtc\n" + silentLines + "removed " + server + "/gone0.rtc\n",
       ""},
      {{"ls", "-l", server + "/slow0.rtc"}, false, 0, "NoAnswer  slow0.rtc\n", ""},
    };
    // These texts already hold the real address, so they are compared without expansion, and no
    // setting is passed.
    for (const ListingCase& c : steps)
      {
        const RtctlRun run = runRtctl(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.err, c.err) << c.args.back();
      }
    // Asked of the naming service directly, so the tool's own account of what it removed is not
    // relied on.
    EXPECT_TRUE(naming.isBound("slow0.rtc"));
    EXPECT_FALSE(naming.isBound("gone0.rtc"));
  }

  TEST(NamingListingFailures, NameTheUnreachableServerOrTheBadSetting)
  {
    // A port that was free a moment ago, so a connection to it is refused at once and no time
    // limit has to run out.
    const std::string nobody = "127.0.0.1:" + std::to_string(freeLoopbackPort());
    const RtctlRun absolute = runRtctl({"ls", "/" + nobody});
    EXPECT_EQ(absolute.status, 1);
    EXPECT_EQ(absolute.err, "rtctl: cannot reach name server " + nobody + ": TRANSIENT\n");

    // The server now comes from the variable and not from the path, yet the message must be the
    // same.
    const RtctlRun relative = runRtctl({"ls", "-l"}, {{"RTCTL_NAMESERVER", nobody}});
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.err, "rtctl: cannot reach name server " + nobody + ": TRANSIENT\n");

    // The setting is malformed, so it counts as bad input with status 2, and the message starts
    // with the variable's name to show where the value came from.
    const RtctlRun badSetting = runRtctl({"ls"}, {{"RTCTL_NAMESERVER", "127.0.0.1:port"}});
    EXPECT_EQ(badSetting.status, 2);
    EXPECT_EQ(badSetting.err,
              "rtctl: RTCTL_NAMESERVER: name server '127.0.0.1:port' has a bad port 'port'\n");
  }

  TEST(RtctlUsage, UnknownVerbsAndOptionsExitWithStatusTwo)
  {
    const RtctlRun verb = runRtctl({"frob"});
    EXPECT_EQ(verb.status, 2);
    EXPECT_EQ(verb.err, "rtctl: unknown verb 'frob' (see 'rtctl --help')\n");
    // The path has no server and none is set, but the option is complained about first, so the
    // test needs no naming service.
    const RtctlRun option = runRtctl({"cat", "-z", "x.rtc"});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err, "rtctl: cat: unknown option '-z' (see 'rtctl cat --help')\n");
    const RtctlRun help = runRtctl({"dis", "--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the rest of the help text free.
    EXPECT_EQ(help.out.rfind("Usage: rtctl dis", 0), 0u) << help.out;
  }
} // namespace
