// Configuration sets and bound parameters: conversion at binding time,
// when values reach the variables, and which sets may be activated or
// removed.
#include <rtm/ConfigAdmin.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
  // Checks how ConfigAdmin moves values from a property tree into bound C++ variables. Each child
  // of the tree's root is one configuration set, and binding ties a parameter name to a variable
  // and a default text. Values then travel in steps: setConfigurationSetValues() changes the tree,
  // activateConfigurationSet() selects a set, and update() converts its texts into the variables.
  // Naming a set in update() skips the selection and applies that set at once. The fixture gives
  // each test a new tree, admin and variables.
  coil::Properties confTree()
  {
    coil::Properties conf("conf");
    conf["default.message"] = "hello";
    conf["default.count"] = "3";
    conf["default.gain"] = "0.5";
    conf["mode2.message"] = "second";
    // This text cannot be converted to int, and mode2 has no gain at all. The two cases behave
    // differently: the first falls back to the default, the second leaves the variable as it is.
    conf["mode2.count"] = "oops";
    conf["__widget__.message"] = "text";
    return conf;
  }

  class ConfigAdminTest : public ::testing::Test
  {
  protected:
    // The admin works on this tree itself and not on a copy, so the tree is declared first and
    // outlives it.
    coil::Properties conf = confTree();
    RTC::ConfigAdmin admin{conf};
    std::string message;
    int count = -1;
    double gain = -1.0;

    // The defaults differ from the values in the tree, for example 7 against 3 for count, so a
    // check can tell which source was used. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void bindAll()
    {
      ASSERT_TRUE(admin.bindParameter("message", message, "none"));
      ASSERT_TRUE(admin.bindParameter("count", count, "7"));
      ASSERT_TRUE(admin.bindParameter("gain", gain, "1.5"));
    }

    // The name of the node serves as the set's id, so a node without a name cannot be used as a
    // set.
    coil::Properties set(const char* id, const char* key, const char* value)
    {
      coil::Properties s(id);
      s[key] = value;
      return s;
    }
  };

  TEST_F(ConfigAdminTest, BindingConvertsTheDefaultAtOnce)
  {
    bindAll();
    EXPECT_EQ("none", message);
    EXPECT_EQ(7, count);
    EXPECT_DOUBLE_EQ(1.5, gain);
    EXPECT_TRUE(admin.isExist("count"));
    EXPECT_FALSE(admin.isExist("other"));
  }

  TEST_F(ConfigAdminTest, BindingRefusesBadArguments)
  {
    int value = 42;
    EXPECT_FALSE(admin.bindParameter("n", value, "not a number"));
    EXPECT_FALSE(admin.isExist("n"));
    EXPECT_FALSE(admin.bindParameter<int>(nullptr, value, "1"));
    EXPECT_FALSE(admin.bindParameter("n", value, nullptr));
    // This works because the failed attempts above did not register the name n.
    EXPECT_TRUE(admin.bindParameter("n", value, "1"));
    int other = 0;
    EXPECT_FALSE(admin.bindParameter("n", other, "2")) << "already bound";
    EXPECT_EQ(0, other);
  }

  TEST_F(ConfigAdminTest, TheBindingKeepsItsOwnCopyOfNameAndDefault)
  {
    {
      std::string name = "count";
      std::string def = "9";
      ASSERT_TRUE(admin.bindParameter(name.c_str(), count, def.c_str()));
    }
    EXPECT_TRUE(admin.isExist("count"));
    // Clears the 9 written at binding, so the final check can only pass if update() converts the
    // stored default again after both strings are gone.
    count = 0;
    admin.update("mode2"); // "oops" cannot be converted: the default is used
    EXPECT_EQ(9, count);
  }

  TEST_F(ConfigAdminTest, UpdateOfANamedSetAppliesItsValuesNow)
  {
    bindAll();
    admin.update("default");
    EXPECT_EQ("hello", message);
    EXPECT_EQ(3, count);
    EXPECT_DOUBLE_EQ(0.5, gain);

    admin.update("mode2");
    EXPECT_EQ("second", message);
    EXPECT_EQ(7, count) << "an unconvertible value falls back to the default";
    EXPECT_DOUBLE_EQ(0.5, gain) << "a parameter absent from the set keeps its value";

    // With a parameter name, only that variable is updated: count stays 7 although the default set
    // holds 3.
    admin.update("default", "message");
    EXPECT_EQ("hello", message);
    EXPECT_EQ(7, count);

    admin.update("no such set");
    EXPECT_EQ("hello", message);
  }

  TEST_F(ConfigAdminTest, PlainUpdateAppliesOnlyAChangedAndActiveSet)
  {
    bindAll();
    admin.update();
    EXPECT_EQ("none", message) << "nothing changed yet";

    // Changing a set marks the configuration as changed but does not activate it. Plain update()
    // needs both conditions before it writes to the variables.
    ASSERT_TRUE(admin.setConfigurationSetValues(set("default", "message", "changed")));
    EXPECT_TRUE(admin.isChanged());
    EXPECT_FALSE(admin.isActive());
    admin.update();
    EXPECT_EQ("none", message) << "changed but not activated";

    ASSERT_TRUE(admin.activateConfigurationSet("default"));
    admin.update();
    EXPECT_EQ("changed", message);
    EXPECT_FALSE(admin.isChanged());

    // Overwriting the variable by hand shows whether the next update() writes again. It must not,
    // as the change has been applied already.
    message = "local";
    admin.update();
    EXPECT_EQ("local", message) << "applied once per change";

    // Selecting another set counts as a change by itself, with no new values needed.
    ASSERT_TRUE(admin.activateConfigurationSet("mode2"));
    admin.update();
    EXPECT_EQ("second", message);
    EXPECT_EQ("mode2", admin.getActiveId());
  }

  TEST_F(ConfigAdminTest, ActivationAcceptsOnlyExistingVisibleSets)
  {
    const struct
    {
      const char* id;
      bool accepted;
    } cases[] = {
      {"default", true},  {"mode2", true}, {"__widget__", false}, {"_private", false},
      {"unknown", false}, {"", false},     {nullptr, false},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.accepted, admin.activateConfigurationSet(c.id)) << (c.id ? c.id : "null");
    // The cases run in order on one admin, so mode2 was the last set accepted, and the refused ids
    // after it must leave it active.
    EXPECT_EQ("mode2", admin.getActiveId());
  }

  TEST_F(ConfigAdminTest, SetValuesCreatesAMissingSetAndMergesIntoExistingOnes)
  {
    ASSERT_TRUE(admin.setConfigurationSetValues(set("fresh", "message", "new")));
    EXPECT_TRUE(admin.haveConfig("fresh"));
    EXPECT_EQ("new", admin.getConfigurationSet("fresh")["message"]);

    ASSERT_TRUE(admin.setConfigurationSetValues(set("default", "count", "11")));
    const coil::Properties def = admin.getConfigurationSet("default");
    EXPECT_EQ("11", def["count"]);
    EXPECT_EQ("hello", def["message"]) << "merged, not replaced";
    // The dotted key reaches into the same tree, so the owner of conf sees values set through the
    // admin.
    EXPECT_EQ("hello", conf["default.message"]) << "the administered tree itself changes";

    EXPECT_FALSE(admin.setConfigurationSetValues(coil::Properties()));
  }

  TEST_F(ConfigAdminTest, OnlySetsAddedAtRunTimeMayBeRemovedAndNeverTheActiveOne)
  {
    EXPECT_FALSE(admin.addConfigurationSet(set("default", "x", "1"))) << "exists";
    EXPECT_FALSE(admin.addConfigurationSet(coil::Properties())) << "no id";
    ASSERT_TRUE(admin.addConfigurationSet(set("extra", "message", "x")));
    ASSERT_TRUE(admin.addConfigurationSet(set("extra2", "message", "y")));
    // extra2 was added at run time and could otherwise be removed, so its refusal below comes from
    // being active.
    ASSERT_TRUE(admin.activateConfigurationSet("extra2"));

    // The order matters: extra is removed once and then refused, as it no longer exists.
    const struct
    {
      const char* id;
      bool removed;
    } cases[] = {
      {"default", false}, {"mode2", false}, {"extra2", false}, {"unknown", false},
      {nullptr, false},   {"extra", true},  {"extra", false},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.removed, admin.removeConfigurationSet(c.id)) << (c.id ? c.id : "null");
    EXPECT_FALSE(admin.haveConfig("extra"));
  }

  TEST_F(ConfigAdminTest, SetListingIncludesHiddenSetsWithTheirIds)
  {
    std::vector<std::string> ids;
    for (const coil::Properties& s : admin.getConfigurationSets())
      ids.push_back(s.getName());
    // The sets come in the order they have in the tree, and the hidden one is listed although it
    // cannot be activated.
    EXPECT_EQ((std::vector<std::string>{"default", "mode2", "__widget__"}), ids);
    EXPECT_EQ("default", admin.getActiveConfigurationSet().getName());
    // An unknown id gives an empty set that bears the requested name, so callers need haveConfig()
    // to tell whether a set exists.
    EXPECT_EQ("unknown", admin.getConfigurationSet("unknown").getName());
    EXPECT_TRUE(admin.getConfigurationSet("unknown").propertyNames().empty());
  }
} // namespace
