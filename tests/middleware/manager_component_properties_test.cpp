// Component argument texts and the configuration layers a component takes
// from the manager's configuration and its configuration files.
#include "detail/ComponentArguments.h"
#include "detail/ComponentOverlay.h"
#include "detail/ManagerConfiguration.h"
#include "detail/OrbOptions.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
  using namespace RTC::detail;

  // For an accepted text, id names just the properties to compare, while settings must be the
  // complete set. Both stay empty for a rejected text, where only the error is checked.
  struct ArgumentCase
  {
    const char* text;
    bool ok;
    std::map<std::string, std::string> id;
    std::map<std::string, std::string> settings;
  };

  TEST(ComponentArgumentsParsing, AcceptsTheDocumentedFormsAndRejectsTheRest)
  {
    // The prefixed form needs exactly five fields: "RTC:::TestComp:" has them with three left
    // empty, whereas four or six are refused, as is an empty implementation_id. Among the options
    // of "a=1&&b&c=2=3&d= 4 ", the empty piece, "b" without "=" and "c" with two of them are
    // dropped, leaving a = "1" and d = "4" with its blanks trimmed. A second "?" rejects the whole
    // text.
    const ArgumentCase cases[] = {
      {"TestComp", true, {{"implementation_id", "TestComp"}, {"vendor", ""}, {"version", ""}}, {}},
      {"RTC:test:cat:TestComp:1.0.0",
       true,
       {{"vendor", "test"},
        {"category", "cat"},
        {"implementation_id", "TestComp"},
        {"version", "1.0.0"}},
       {}},
      {"TestComp?exec_cxt.periodic.type=ExtTrigExecutionContext&naming.formats=%n.rtc",
       true,
       {{"implementation_id", "TestComp"}},
       {{"exec_cxt.periodic.type", "ExtTrigExecutionContext"}, {"naming.formats", "%n.rtc"}}},
      {"TestComp?a=1&&b&c=2=3&d= 4 ",
       true,
       {{"implementation_id", "TestComp"}},
       {{"a", "1"}, {"d", "4"}}},
      {"RTC:::TestComp:?x=y", true, {{"implementation_id", "TestComp"}}, {{"x", "y"}}},
      {"TestComp?a=1?b=2", false, {}, {}},
      {"RTC:test:TestComp:1.0.0", false, {}, {}},
      {"RTC:a:b:c:d:e", false, {}, {}},
      {"XYZ:test:cat:TestComp:1.0.0", false, {}, {}},
      {"", false, {}, {}},
      {"RTC:test:cat::1.0", false, {}, {}},
    };
    for (const ArgumentCase& c : cases)
      {
        ComponentArguments parsed = parseComponentArguments(c.text);
        EXPECT_EQ(c.ok, parsed.ok) << "\"" << c.text << "\": " << parsed.error;
        if (!parsed.ok)
          {
            EXPECT_FALSE(parsed.error.empty()) << c.text;
            // A rejected text has no properties worth comparing, and the remaining cases should
            // still run.
            continue;
          }
        for (const auto& kv : c.id)
          EXPECT_EQ(kv.second, parsed.id.getProperty(kv.first)) << c.text << " id " << kv.first;
        // The loop below finds only missing or wrong settings; the count also catches extra ones,
        // such as a "b" or "c" that should have been dropped.
        EXPECT_EQ(c.settings.size(), parsed.settings.propertyNames().size()) << c.text;
        for (const auto& kv : c.settings)
          EXPECT_EQ(kv.second, parsed.settings.getProperty(kv.first))
            << c.text << " setting " << kv.first;
      }
  }

  TEST(ContextArguments, TypeNameIsTheTextBeforeTheOptions)
  {
    EXPECT_EQ("PeriodicExecutionContext", contextTypeName("PeriodicExecutionContext?rate=1000"));
    EXPECT_EQ("ExtTrigExecutionContext", contextTypeName("ExtTrigExecutionContext"));
  }

  // A rate is usable when its period lies between one microsecond and one
  // day; anything else would stall a context or make it spin.
  TEST(ContextArguments, RateIsANumberFromOnePerDayToAMillionPerSecond)
  {
    // One day is 86400 seconds, so the lowest rate is 1/86400, about 1.157e-5: 1.16e-5 passes and
    // 1.15e-5 does not. At the top, 1000000 is still allowed and 1000001 is not. "30Hz" shows that
    // the whole text has to be a number, and "nan" and "inf" that a parsable value is not enough.
    const std::pair<const char*, std::optional<double>> cases[] = {
      {"1000", 1000.0},          {"0.5", 0.5},           {"1000000", 1000000.0},
      {"1e6", 1000000.0},        {"1.16e-5", 1.16e-5},   {"1.15e-5", std::nullopt},
      {"1000001", std::nullopt}, {"0", std::nullopt},    {"-1", std::nullopt},
      {"nan", std::nullopt},     {"inf", std::nullopt},  {"1e-308", std::nullopt},
      {"abc", std::nullopt},     {"30Hz", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases)
      EXPECT_EQ(c.second, contextRate(c.first)) << "\"" << c.first << "\"";
  }

  // Lowest to highest: type file < manager type sub-tree < instance file <
  // manager instance sub-tree. Every layer sets the keys from its own rank
  // upwards, so each key shows the highest layer that sets it.
  TEST(ComponentOverlayLayers, HigherLayersWinAndFilesReadAreListed)
  {
    TempDir dir("overlay");
    std::string typeFile =
      dir.write("type.conf", "k1: type-file\nk2: type-file\nk3: type-file\nk4: type-file\n"
                             "conf.default.message: from-type-file\n");
    std::string instanceFile = dir.write("instance.conf", "k3: instance-file\nk4: instance-file\n");

    // Sub-trees are keyed by category and then by type name or instance name, so "cat.TestComp"
    // applies to every TestComp and "cat.TestComp0" to that one instance.
    coil::Properties manager;
    manager.setProperty("cat.TestComp.config_file", typeFile);
    manager.setProperty("cat.TestComp.k2", "type-tree");
    manager.setProperty("cat.TestComp.k3", "type-tree");
    manager.setProperty("cat.TestComp.k4", "type-tree");
    manager.setProperty("cat.TestComp0.config_file", instanceFile);
    manager.setProperty("cat.TestComp0.k4", "instance-tree");
    // file() is used here instead of write(), so the path is named but nothing exists there.
    manager.setProperty("cat.TestComp1.config_file", dir.file("absent.conf"));

    // k3 passes through three layers: "type-file", then "type-tree", then "instance-file". The
    // TestComp0 sub-tree does not set it, so the last of these stays.
    coil::Properties first = componentOverlay(manager, "cat", "TestComp", "TestComp0");
    EXPECT_EQ("type-file", first.getProperty("k1"));
    EXPECT_EQ("type-tree", first.getProperty("k2"));
    EXPECT_EQ("instance-file", first.getProperty("k3"));
    EXPECT_EQ("instance-tree", first.getProperty("k4"));
    EXPECT_EQ("from-type-file", first.getProperty("conf.default.message"));
    // In the result config_file holds the files that were read, lowest layer first, and no longer
    // the single path set in either sub-tree.
    EXPECT_EQ(typeFile + ", " + instanceFile, first.getProperty("config_file"));

    // A file that cannot be read is named, not skipped: the component
    // would otherwise run without the settings it was given.
    try
      {
        // The type's file is still readable here; the instance's missing file alone has to stop
        // the overlay.
        componentOverlay(manager, "cat", "TestComp", "TestComp1");
        ADD_FAILURE() << "no StartupError";
      }
    catch (const RTC::detail::StartupError& e)
      {
        EXPECT_EQ("cannot read the component configuration file \"" + dir.file("absent.conf") +
                    "\" (cat.TestComp1.config_file): No such file or directory",
                  std::string(e.what()));
      }

    // Another category sees none of it.
    coil::Properties other = componentOverlay(manager, "other", "TestComp", "TestComp0");
    // getProperty gives an empty text for a key that is not set, so these two lines check absence.
    EXPECT_EQ("", other.getProperty("k1"));
    EXPECT_EQ("", other.getProperty("config_file"));
  }

  struct OrbCase
  {
    const char* name;
    std::map<std::string, std::string> config;
    std::vector<std::string> expected;
  };

  TEST(OrbArguments, EndpointsAndDefaults)
  {
    const std::vector<std::string> defaults = {"-ORBgiopMaxMsgSize", "268435456",
                                               "-ORBverifyObjectExistsAndType", "0"};
    auto with = [&](std::vector<std::string> tail) {
      std::vector<std::string> all = defaults;
      all.insert(all.end(), tail.begin(), tail.end());
      return all;
    };
    const OrbCase cases[] = {
      {"defaults", {}, defaults},
      {"endpoint lower-cased and completed",
       {{"corba.endpoint", " LOCALHOST:2810 , 127.0.0.1"}},
       with({"-ORBendPoint", "giop:tcp:localhost:2810", "-ORBendPoint", "giop:tcp:127.0.0.1:"})},
      {"endpoints before endpoint, repeats dropped",
       {{"corba.endpoints", ":2811"}, {"corba.endpoint", ":2812,:2811"}},
       with({"-ORBendPoint", "giop:tcp::2811", "-ORBendPoint", "giop:tcp::2812"})},
      {"all interfaces", {{"corba.endpoint", "all:"}}, with({"-ORBendPointPublish", "all(addr)"})},
      {"master port first, on the host it names",
       {{"manager.is_master", "YES"},
        {"corba.master_manager", "localhost:2899"},
        {"corba.endpoint", ":3000"}},
       with({"-ORBendPoint", "giop:tcp:localhost:2899", "-ORBendPoint", "giop:tcp::3000"})},
      {"master on every interface only when its host is empty",
       {{"manager.is_master", "YES"}, {"corba.master_manager", ":2899"}},
       with({"-ORBendPoint", "giop:tcp::2899"})},
      {"master host without a port",
       {{"manager.is_master", "YES"}, {"corba.master_manager", "127.0.0.1"}},
       with({"-ORBendPoint", "giop:tcp:127.0.0.1:2810"})},
      {"default master address",
       {{"manager.is_master", "YES"}},
       with({"-ORBendPoint", "giop:tcp:localhost:2810"})},
      {"extra arguments kept, own message size respected",
       {{"corba.args", "-ORBgiopMaxMsgSize 1024  -ORBtraceLevel 0"}},
       {"-ORBgiopMaxMsgSize", "1024", "-ORBtraceLevel", "0", "-ORBverifyObjectExistsAndType", "0"}},
      {"own type check respected",
       {{"corba.args", "-ORBverifyObjectExistsAndType 1"}},
       {"-ORBverifyObjectExistsAndType", "1", "-ORBgiopMaxMsgSize", "268435456"}},
    };
    for (const OrbCase& c : cases)
      {
        coil::Properties config;
        config.setDefault("corba.master_manager", "localhost:2810");
        for (const auto& kv : c.config)
          config.setProperty(kv.first, kv.second);
        EXPECT_EQ(c.expected, orbArguments(config)) << c.name;
      }
  }
} // namespace
