// The SDO Configuration object of a component as configuration tools use
// it, and the points at which a changed value reaches the bound variable.
#include "component_fixtures.h"

#include <rtm/NVUtil.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
  using component_test::ProbeComponent;

  // Every test starts from a freshly built component with both parameters bound and the initial
  // configuration applied, so message is "hello" and count is 1 before the test body runs. The
  // tests then work on two ends of the same data: config, the object a tool would call, and the
  // two bound variables.
  class ConfigurationService : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      coil::Properties prop;
      prop["conf.default.message"] = "hello";
      prop["conf.default.count"] = "1";
      prop["conf.__widget__.message"] = "text";
      // The properties go in before the parameters are bound and on_initialize() runs, because the
      // first values are expected to come from them. The fallbacks given to bindParameter, "unset"
      // and "0", differ from the configured "hello" and "1", so a fallback left in place is
      // noticed.
      comp.setProperties(prop);
      comp.bindParameter("message", message, "unset");
      comp.bindParameter("count", count, "0");
      // A fatal failure here keeps googletest from running the test body on a half-prepared
      // component.
      ASSERT_EQ(RTC::RTC_OK, comp.on_initialize());
      // The _var releases its reference at the end of SetUp, so it is given a count of its own.
      RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp.ref());
      config = ref->get_configuration();
    }

    // Builds a set holding a single name/value pair. The id and description members take ownership
    // of the duplicated strings, and the sequence needs its length set before element 0 may be
    // assigned.
    static SDOPackage::ConfigurationSet set(const char* id, const char* key, const char* value)
    {
      SDOPackage::ConfigurationSet s;
      s.id = CORBA::string_dup(id);
      s.description = CORBA::string_dup("");
      s.configuration_data.length(1);
      s.configuration_data[0] = NVUtil::newNV(key, value);
      return s;
    }

    static std::string value(const SDOPackage::ConfigurationSet& s, const char* key)
    {
      return NVUtil::toString(s.configuration_data, key);
    }

    ProbeComponent comp;
    std::string message;
    // Neither the configured 1 nor the fallback 0, so a variable that was never written can be
    // told apart.
    int count = -1;
    SDOPackage::Configuration_var config;
  };

  TEST_F(ConfigurationService, InitializationAppliesTheDefaultSet)
  {
    EXPECT_EQ("hello", message);
    EXPECT_EQ(1, count);
  }

  TEST_F(ConfigurationService, ListsEverySetWithItsValuesAsStrings)
  {
    SDOPackage::ConfigurationSetList_var sets = config->get_configuration_sets();
    ASSERT_EQ(2u, sets->length());
    EXPECT_STREQ("default", sets[0].id);
    EXPECT_EQ("hello", value(sets[0], "message"));
    EXPECT_EQ("1", value(sets[0], "count"));
    EXPECT_STREQ("__widget__", sets[1].id);
    EXPECT_EQ("text", value(sets[1], "message"));

    SDOPackage::ConfigurationSet_var active = config->get_active_configuration_set();
    EXPECT_STREQ("default", active->id);
    SDOPackage::ConfigurationSet_var widget = config->get_configuration_set("__widget__");
    EXPECT_EQ("text", value(widget.in(), "message"));
  }

  TEST_F(ConfigurationService, ErrorsAsToolsExpectThem)
  {
    // The kind of exception depends on the call: looking up a set that cannot be found gives
    // InternalError, while an empty or unusable id passed to a call that changes something gives
    // InvalidParameter.
    EXPECT_THROW(config->get_configuration_set(""), SDOPackage::InternalError);
    EXPECT_THROW(config->get_configuration_set("unknown"), SDOPackage::InternalError);
    EXPECT_THROW(config->set_configuration_set_values(set("", "message", "x")),
                 SDOPackage::InvalidParameter);
    EXPECT_THROW(config->activate_configuration_set(""), SDOPackage::InvalidParameter);
    EXPECT_THROW(config->activate_configuration_set("__widget__"), SDOPackage::InvalidParameter);
    EXPECT_THROW(config->activate_configuration_set("unknown"), SDOPackage::InvalidParameter);
    EXPECT_THROW(config->remove_configuration_set(""), SDOPackage::InvalidParameter);
    EXPECT_THROW(config->get_configuration_parameter_value(""), SDOPackage::InvalidParameter);
    // Refusing to remove the default set is an ordinary false result, not an exception.
    EXPECT_FALSE(config->remove_configuration_set("default"));

    SDOPackage::ParameterList_var params = config->get_configuration_parameters();
    SDOPackage::NVList_var values = config->get_configuration_parameter_values();
    EXPECT_EQ(0u, params->length());
    EXPECT_EQ(0u, values->length());
    // The call reports success, yet the bound variable keeps its value, as the next check shows.
    EXPECT_TRUE(config->set_configuration_parameter("message", CORBA::Any()));
    EXPECT_EQ("hello", message);
  }

  TEST_F(ConfigurationService, AddedSetCanBeActivatedAndRemovedOnceInactive)
  {
    // An id that is already taken is refused with false; the existing set has to be changed
    // through set_configuration_set_values instead.
    EXPECT_FALSE(config->add_configuration_set(set("default", "message", "x")));
    ASSERT_TRUE(config->add_configuration_set(set("night", "message", "dark")));
    ASSERT_TRUE(config->activate_configuration_set("night"));
    EXPECT_FALSE(config->remove_configuration_set("night")) << "active";
    // Another set must become active first, since "night" cannot be removed while it is the active
    // one.
    ASSERT_TRUE(config->activate_configuration_set("default"));
    EXPECT_TRUE(config->remove_configuration_set("night"));
    EXPECT_THROW(config->get_configuration_set("night"), SDOPackage::InternalError);
  }

  // A tool's set + activate marks the set; the value is written into the
  // variable by the next on_state_update (after an execution) and not
  // earlier. While the set is changed but not yet activated there is no
  // active set to report.
  TEST_F(ConfigurationService, ChangeReachesTheVariableAtTheNextStateUpdate)
  {
    ASSERT_TRUE(config->set_configuration_set_values(set("default", "message", "changed")));
    EXPECT_THROW(config->get_active_configuration_set(), SDOPackage::NotAvailable);
    comp.on_state_update(0);
    EXPECT_EQ("hello", message) << "not activated yet";

    ASSERT_TRUE(config->activate_configuration_set("default"));
    comp.on_execute(0);
    EXPECT_EQ("hello", message) << "execution does not apply it";
    comp.on_state_update(0);
    EXPECT_EQ("changed", message);
    SDOPackage::ConfigurationSet_var active = config->get_active_configuration_set();
    EXPECT_EQ("changed", value(active.in(), "message"));
  }

  TEST_F(ConfigurationService, ChangeReachesAnInactiveComponentAtActivationOrError)
  {
    const struct
    {
      const char* point;
      // A pointer to member lets the same steps run for both callbacks.
      RTC::ReturnCode_t (ProbeComponent::*action)(RTC::UniqueId);
    } points[] = {
      {"on_activated", &ProbeComponent::on_activated},
      {"on_error", &ProbeComponent::on_error},
    };
    // Counts up to give each round a value not seen before: the first round stores "11" while
    // count is 1, the second "12" while count is 11.
    int n = 10;
    for (const auto& p : points)
      {
        const std::string next = std::to_string(++n);
        ASSERT_TRUE(config->set_configuration_set_values(set("default", "count", next.c_str())));
        ASSERT_TRUE(config->activate_configuration_set("default"));
        // Neither of these callbacks may apply the pending value, which the EXPECT_NE below
        // confirms before the action under test is called.
        comp.on_deactivated(0);
        comp.on_shutdown(0);
        EXPECT_NE(n, count) << p.point;
        (comp.*p.action)(0);
        EXPECT_EQ(n, count) << p.point;
      }
  }

  TEST_F(ConfigurationService, ExplicitUpdateAppliesASetImmediately)
  {
    ASSERT_TRUE(config->add_configuration_set(set("night", "message", "dark")));
    // No activate_configuration_set and no state update are involved here: the named set is
    // written to the variables within this call.
    comp.updateParameters("night");
    EXPECT_EQ("dark", message);
  }
} // namespace
