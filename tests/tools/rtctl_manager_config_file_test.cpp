// The naming service rtctl takes from a manager configuration file, and
// the "-f FILE" it is named by.
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include "rtctl/ManagerConfigFile.h"
#include "support/TempDir.h"

namespace
{

  // A file has three possible outcomes: an address, none configured, or a refusal that names the
  // bad entry.
  TEST(ManagerConfigFile, TheFirstConfiguredNamingServiceOrNone)
  {
    // A missing port becomes 2809. Of several servers in one entry the first counts, but of two
    // entries with the same key the later one does. Lines starting with # or ! are comments, and a
    // longer key such as corba.nameservers_extra is not taken for this one.
    const struct
    {
      const char* content;
      const char* address; // "" : none configured; nullptr: refused
    } cases[] = {
      {"corba.nameservers: robot.local:2810\n", "robot.local:2810"},
      {"  corba.nameservers =  10.0.0.2  \n", "10.0.0.2:2809"},
      {"corba.nameservers: a:1, b:2\n", "a:1"},
      {"corba.nameservers: a:1\ncorba.nameservers: b:2\n", "b:2"},
      {"# corba.nameservers: a:1\n! corba.nameservers: b:2\nlogger.enable: NO\n", ""},
      {"corba.nameservers:\n", ""},
      {"corba.nameservers_extra: a:1\n", ""},
      {"corba.nameservers: a:port\n", nullptr},
    };
    // Every case writes its text to the same file name in this directory, so the cases must run
    // one after another.
    TempDir dir("rtctl_conf");
    for (const auto& c : cases)
      {
        const auto found = rtctl::configuredNameServer(dir.write("rtc.conf", c.content));
        SCOPED_TRACE(c.content);
        ASSERT_EQ(c.address != nullptr, found.ok()) << found.error();
        if (!c.address)
          {
            EXPECT_NE(std::string::npos, found.error().find("corba.nameservers 'a:port'"))
              << found.error();
            continue;
          }
        // A file without a server gives a successful result holding an empty optional, which is
        // turned into "" to match the table.
        EXPECT_EQ(std::string(c.address), found.value() ? found.value()->text() : "");
      }
    // A file that cannot be read is an error, unlike one that merely configures no server.
    const auto missing = rtctl::configuredNameServer(dir.file("none.conf"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ("cannot read configuration file '" + dir.file("none.conf") + "'", missing.error());
  }

  // The option is taken out of args in place, so what remains starts with the verb.
  TEST(ManagerConfigFile, OnlyALeadingDashFNamesAFile)
  {
    std::vector<std::string> args = {"-f", "my.conf", "ls", "-l"};
    auto file = rtctl::takeConfigFileOption(args);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(boost::optional<std::string>("my.conf"), file.value());
    EXPECT_EQ((std::vector<std::string>{"ls", "-l"}), args);

    // After the verb, -f belongs to the verb: no file is returned and all three arguments stay.
    args = {"ls", "-f", "x"};
    file = rtctl::takeConfigFileOption(args);
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file.value());
    EXPECT_EQ(3u, args.size());

    // With no file name after it, -f is refused rather than ignored.
    args = {"-f"};
    EXPECT_FALSE(rtctl::takeConfigFileOption(args).ok());
  }

} // namespace
