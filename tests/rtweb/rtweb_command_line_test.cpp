// rtweb's command line: the defaults, every option, and the refusals that
// name what is wrong.
#include "rtweb/ServerOptions.h"

#include <gtest/gtest.h>

namespace
{
  // Without arguments the server must be reachable from its own machine only and must not accept
  // actions, so a change to these defaults widens what a plain start exposes.
  TEST(RtwebCommandLine, DefaultsServeLoopbackReadOnlyFromLocalhost)
  {
    const auto options = rtweb::parseServerOptions({});
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options.value().listen.text(), "127.0.0.1:8080");
    EXPECT_FALSE(options.value().control);
    ASSERT_EQ(options.value().nameServers.size(), 1u);
    EXPECT_EQ(options.value().nameServers[0].text(), "localhost:2809");
  }

  // Both spellings of the name server option add to one list in the order given.
  TEST(RtwebCommandLine, EveryOptionIsRead)
  {
    const auto options = rtweb::parseServerOptions(
      {"--listen", "0.0.0.0:9000", "-n", "a:1", "--nameserver", "b", "--control", "--max-clients",
       "3", "--max-streams", "2", "--call-timeout", "500", "--refresh", "250"});
    ASSERT_TRUE(options.ok()) << options.error();
    const rtweb::ServerOptions& value = options.value();
    EXPECT_EQ(value.listen.text(), "0.0.0.0:9000");
    // Two entries and not three: the default localhost entry gives way once a server is named.
    ASSERT_EQ(value.nameServers.size(), 2u);
    EXPECT_EQ(value.nameServers[0].text(), "a:1");
    // A name server given without a port gets 2809.
    EXPECT_EQ(value.nameServers[1].text(), "b:2809");
    EXPECT_TRUE(value.control);
    EXPECT_EQ(value.maxClients, 3u);
    EXPECT_EQ(value.maxStreams, 2u);
    EXPECT_EQ(value.callTimeout.count(), 500);
    EXPECT_EQ(value.refresh.count(), 250);
  }

  TEST(RtwebCommandLine, ListenAddressForms)
  {
    const struct
    {
      const char* text;
      const char* address; // nullptr: refused
    } cases[] = {
      {"8081", "127.0.0.1:8081"},   {":8082", "127.0.0.1:8082"}, {"[::1]:80", "::1:80"},
      {"10.0.0.1:0", "10.0.0.1:0"}, {"host:65536", nullptr},     {"host:", nullptr},
      {"host:8o80", nullptr},       {"host:-1", nullptr},
    };
    for (const auto& c : cases)
      {
        const auto address = rtweb::parseListenAddress(c.text);
        if (c.address)
          {
            ASSERT_TRUE(address.ok()) << c.text << ": " << address.error();
            EXPECT_EQ(address.value().text(), c.address) << c.text;
          }
        else
          EXPECT_FALSE(address.ok()) << c.text;
      }
  }

  TEST(RtwebCommandLine, RefusalsNameTheArgument)
  {
    // The numbers lie just outside a limit or far beyond it: 0 where 1 is the least, 99 where 100
    // is. An option with no value and one with an empty value are separate cases.
    const struct
    {
      std::vector<std::string> args;
      const char* named;
    } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--listen"}, "--listen needs a value"},
      {{"--max-clients", "0"}, "--max-clients takes a number from 1"},
      {{"--max-streams", "many"}, "--max-streams"},
      {{"--call-timeout", "99"}, "--call-timeout takes a number from 100"},
      {{"--refresh", "99999999999"}, "--refresh"},
      {{"-n", ""}, "-n"},
    };
    for (const auto& c : cases)
      {
        const auto options = rtweb::parseServerOptions(c.args);
        // This must be fatal, since error() is read next and has a meaning only after a refusal.
        ASSERT_FALSE(options.ok()) << c.args[0];
        EXPECT_NE(options.error().find(c.named), std::string::npos) << options.error();
      }
  }
} // namespace
