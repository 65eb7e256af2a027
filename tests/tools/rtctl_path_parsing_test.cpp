/*
 * Checks how a path is split into name server, names and port, and how it is put together again. A
 * leading slash makes the first part the server; without one the caller's default server is used.
 * Tables of good and bad paths drive two parameterized tests, one comparing the parts and one the
 * whole error text. The remaining tests turn the parts back into an escaped path and an address
 * into its corbaloc.
 */
#include <gtest/gtest.h>

#include "rtctl/Path.h"

namespace
{

  using rtctl::NameComponent;
  using rtctl::NameServerAddress;
  using rtctl::ObjectPath;
  using rtctl::parsePath;

  // Its port differs from the 2809 that an address without a port gets, so a result shows which of
  // the two defaults was applied.
  const NameServerAddress defaultServer{"ns.local", 3000};

  struct PathCase
  {
    const char* text;
    NameServerAddress server;
    std::vector<NameComponent> names;
    const char* port;
  };

  // The quotes keep the empty path visible in failure output.
  void PrintTo(const PathCase& c, std::ostream* os)
  {
    *os << '"' << c.text << '"';
  }

  class PathParsing : public ::testing::TestWithParam<PathCase>
  {
  };

  TEST_P(PathParsing, SplitsServerNamesAndPort)
  {
    const PathCase& expected = GetParam();
    const auto parsed = parsePath(expected.text, defaultServer);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().server, expected.server);
    EXPECT_EQ(parsed.value().names, expected.names);
    EXPECT_EQ(parsed.value().port, expected.port);
  }

  // The last unescaped dot splits id from kind, so host.example.com.host_cxt has the id
  // host.example.com; without such a dot the kind is empty. Doubled backslashes are C++ notation
  // for one. Empty parts after the server are skipped, as in the last case.
  INSTANTIATE_TEST_SUITE_P(
    Paths, PathParsing,
    ::testing::Values(
      PathCase{"/localhost/h.host_cxt/c0.rtc",
               {"localhost", 2809},
               {{"h", "host_cxt"}, {"c0", "rtc"}},
               ""},
      PathCase{"/127.0.0.1:5005/h.host_cxt/c0.rtc",
               {"127.0.0.1", 5005},
               {{"h", "host_cxt"}, {"c0", "rtc"}},
               ""},
      PathCase{"/localhost/host.example.com.host_cxt/c0.rtc",
               {"localhost", 2809},
               {{"host.example.com", "host_cxt"}, {"c0", "rtc"}},
               ""},
      PathCase{"/localhost/my\\.comp.rtc", {"localhost", 2809}, {{"my.comp", "rtc"}}, ""},
      PathCase{"/localhost/a\\.b", {"localhost", 2809}, {{"a.b", ""}}, ""},
      PathCase{"/localhost/plain", {"localhost", 2809}, {{"plain", ""}}, ""},
      PathCase{"/localhost:2809/h.host_cxt/imgsend0.rtc:image",
               {"localhost", 2809},
               {{"h", "host_cxt"}, {"imgsend0", "rtc"}},
               "image"},
      PathCase{"/localhost/c0.rtc:in\\:x", {"localhost", 2809}, {{"c0", "rtc"}}, "in:x"},
      PathCase{"/localhost/a\\/b.rtc", {"localhost", 2809}, {{"a/b", "rtc"}}, ""},
      PathCase{"h.host_cxt/c0.rtc:out", defaultServer, {{"h", "host_cxt"}, {"c0", "rtc"}}, "out"},
      PathCase{"", defaultServer, {}, ""}, PathCase{"/localhost", {"localhost", 2809}, {}, ""},
      PathCase{"/localhost//h.host_cxt/", {"localhost", 2809}, {{"h", "host_cxt"}}, ""}));

  struct BadPathCase
  {
    const char* text;
    const char* error;
  };

  void PrintTo(const BadPathCase& c, std::ostream* os)
  {
    *os << '"' << c.text << '"';
  }

  class BadPath : public ::testing::TestWithParam<BadPathCase>
  {
  };

  TEST_P(BadPath, IsRejectedWithItsReason)
  {
    const auto parsed = parsePath(GetParam().text, defaultServer);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), GetParam().error);
  }

  // Unlike the parts after it, the server may not be empty, which is why "//h.host_cxt" fails. A
  // port has to fit 16 bits, so 70000 is refused, and an id may not be empty although a kind may.
  INSTANTIATE_TEST_SUITE_P(
    Paths, BadPath,
    ::testing::Values(
      BadPathCase{
        "/", "bad path '/': an absolute path starts with a name server, as in /host[:port]/..."},
      BadPathCase{"//h.host_cxt", "bad path '//h.host_cxt': an absolute path starts with a name "
                                  "server, as in /host[:port]/..."},
      BadPathCase{
        "/localhost:abc/x.rtc",
        "bad path '/localhost:abc/x.rtc': name server 'localhost:abc' has a bad port 'abc'"},
      BadPathCase{
        "/localhost:70000/x.rtc",
        "bad path '/localhost:70000/x.rtc': name server 'localhost:70000' has a bad port '70000'"},
      BadPathCase{"/localhost:/x.rtc",
                  "bad path '/localhost:/x.rtc': name server 'localhost:' has a bad port ''"},
      BadPathCase{"/:2809/x.rtc", "bad path '/:2809/x.rtc': name server ':2809' has no host"},
      BadPathCase{"/localhost/.rtc", "bad path '/localhost/.rtc': '.rtc' has an empty id"},
      BadPathCase{"/localhost/c0.rtc:",
                  "bad path '/localhost/c0.rtc:': the port name after ':' is empty"},
      BadPathCase{"/localhost/:image",
                  "bad path '/localhost/:image': the port name follows no component"},
      BadPathCase{"/localhost/x\\", "bad path '/localhost/x\\': it ends in an unfinished escape"}));

  TEST(PathText, EscapesWhatParsingSplitsAtSoItParsesBack)
  {
    ObjectPath path;
    path.server = {"host", 2810};
    // Dots in an id stay as they are when a kind follows, since parsing splits at the last one. In
    // a.b, which has no kind, the dot is escaped; otherwise it would come back as id a and kind b.
    // A dot within a kind is escaped for the same reason.
    path.names = {{"host.example.com", "host_cxt"}, {"odd/name:x", "k.i\\nd"}, {"a.b", ""}};
    path.port = "in:1";

    const std::string text = path.text();
    EXPECT_EQ(text, "/host:2810/host.example.com.host_cxt/odd\\/name\\:x.k\\.i\\\\nd/a\\.b:in\\:1");
    const auto reparsed = parsePath(text, defaultServer);
    ASSERT_TRUE(reparsed.ok()) << reparsed.error();
    EXPECT_EQ(reparsed.value().server, path.server);
    EXPECT_EQ(reparsed.value().names, path.names);
    EXPECT_EQ(reparsed.value().port, path.port);
  }

  TEST(NameServerAddress, GivesTheCorbalocOfTheNamingService)
  {
    const auto address = rtctl::parseNameServerAddress("127.0.0.1");
    ASSERT_TRUE(address.ok());
    EXPECT_EQ(address.value().corbaloc(), "corbaloc::127.0.0.1:2809/NameService");
  }

} // namespace
