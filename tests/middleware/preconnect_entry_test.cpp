// Reading one "manager.components.preconnect" entry: the two ports, the
// connector properties with their defaults, and the entries refused.
#include "detail/StartupLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
  typedef std::vector<std::pair<std::string, std::string>> Properties;

  // One accepted entry with what parsing it has to give. The properties are compared as a vector,
  // so their order and any duplicates count as well as their values.
  struct Sound
  {
    const char* text;
    const char* first;
    const char* second;
    Properties properties;
  };

  TEST(PreconnectEntry, TheOptionsBecomeDataportPropertiesAfterTheDefaults)
  {
    // What an entry without options gets. There is no default subscription type, so that property
    // shows up only when an entry names it, as the first case does.
    const Properties defaults = {{"dataport.dataflow_type", "push"},
                                 {"dataport.interface_type", "corba_cdr"}};
    // In the fourth case the blanks around ":" and "=" are dropped, "pull" takes the place of the
    // default "push" at its position, and "buffer.length" gains the "dataport." prefix and follows
    // the defaults.
    const std::vector<Sound> cases = {
      {"ConsoleIn0.out:ConsoleOut0.in(dataflow_type=push&interface_type=corba_cdr&subscription_"
       "type=flush)",
       "ConsoleIn0.out",
       "ConsoleOut0.in",
       {{"dataport.dataflow_type", "push"},
        {"dataport.interface_type", "corba_cdr"},
        {"dataport.subscription_type", "flush"}}},
      {"a0.out:b0.in()", "a0.out", "b0.in", defaults},
      // Without the parentheses, as without options.
      {"a0.out:b0.in", "a0.out", "b0.in", defaults},
      {"a0.out : b0.in(dataflow_type=pull&buffer.length = 4)",
       "a0.out",
       "b0.in",
       {{"dataport.dataflow_type", "pull"},
        {"dataport.interface_type", "corba_cdr"},
        {"dataport.buffer.length", "4"}}},
      // A key given with its prefix keeps it; an empty piece is skipped.
      {"a0.out:b0.in(dataport.inport.buffer.length=2&&push_rate=)",
       "a0.out",
       "b0.in",
       {{"dataport.dataflow_type", "push"},
        {"dataport.interface_type", "corba_cdr"},
        {"dataport.inport.buffer.length", "2"},
        {"dataport.push_rate", ""}}},
      // Every ")" of the options is dropped; a value keeps later "=".
      {"a0.out:b0.in(name=x=y))",
       "a0.out",
       "b0.in",
       {{"dataport.dataflow_type", "push"},
        {"dataport.interface_type", "corba_cdr"},
        {"dataport.name", "x=y"}}},
      // The port part is the whole side: the instance name is what comes
      // before its first ".".
      {"my.comp0.out:b0.in", "my.comp0.out", "b0.in", defaults},
    };
    for (const Sound& c : cases)
      {
        RTC::detail::PreconnectEntry entry;
        // An empty result means the entry was accepted; otherwise the result is the reason for
        // refusal. Each case parses into a fresh entry, so nothing carries over from the case
        // before.
        EXPECT_EQ("", RTC::detail::parsePreconnectEntry(c.text, entry)) << c.text;
        // The text stays exactly as given, blanks and options included, even where the ports and
        // properties are trimmed.
        EXPECT_EQ(c.text, entry.text);
        EXPECT_EQ(c.first, entry.ports[0]) << c.text;
        EXPECT_EQ(c.second, entry.ports[1]) << c.text;
        EXPECT_EQ(c.properties, entry.properties) << c.text;
      }
  }

  TEST(PreconnectEntry, AnEntryThatIsNotTwoPortsAndKeyValueOptionsIsRefused)
  {
    // Each entry is paired with its full refusal message. A side lacking its instance, its "." or
    // its port is quoted back, but "a0.out::b0.in" gets the message for a wrong number of ports,
    // the same as three ports do, and not one about an empty side.
    const std::vector<std::pair<const char*, const char*>> cases = {
      {"a0.out", "the ports are not INSTANCE.PORT:INSTANCE.PORT"},
      {"a0.out:b0.in:c0.in()", "the ports are not INSTANCE.PORT:INSTANCE.PORT"},
      {"(dataflow_type=push)", "the ports are not INSTANCE.PORT:INSTANCE.PORT"},
      {"a0:b0.in()", "\"a0\" is not INSTANCE.PORT"},
      {"a0.out:.in", "\".in\" is not INSTANCE.PORT"},
      {"a0.out:b0.", "\"b0.\" is not INSTANCE.PORT"},
      {"a0.out::b0.in", "the ports are not INSTANCE.PORT:INSTANCE.PORT"},
      {"a0.out:b0.in(a=1(b=2)", "more than one \"(\""},
      {"a0.out:b0.in(buffer.length)", "option \"buffer.length\" is not key=value"},
      {"a0.out:b0.in(=4)", "option \"=4\" is not key=value"},
    };
    for (const auto& c : cases)
      {
        RTC::detail::PreconnectEntry entry;
        // The whole message is compared, so rewording one in the parser means changing it here
        // too. What a refused entry leaves in the output argument is not checked.
        EXPECT_EQ(c.second, RTC::detail::parsePreconnectEntry(c.first, entry)) << c.first;
      }
  }
} // namespace
