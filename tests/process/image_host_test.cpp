// frame_viewComp as a process: the profile tools read, the only exported
// symbol, and the failure of component creation.
#include "support/AsReleased.h"
#include "support/ChildProcess.h"
#include "support/NamingService.h"
#include "support/Paths.h"
#include "support/TestOrb.h"

#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
  // "component that displays the input image" in Japanese, Shift-JIS.
  const std::string shiftJisDescription =
    "\x93\xfc\x97\xcd\x89\xe6\x91\x9c\x82\xf0\x95\x5c\x8e\xa6\x82\xb7"
    "\x82\xe9\x83\x52\x83\x93\x83\x7c\x81\x5b\x83\x6c\x83\x93\x83\x67";

  using test_support::eventuallyFrom;

  class FrameViewHost : public ::testing::Test
  {
  protected:
    explicit FrameViewHost(const std::vector<std::string>& extraArgs = {})
    {
      ChildOptions options;
      options.args = {"-o", "corba.nameservers:" + naming.address(),
                      "-o", "corba.endpoint:127.0.0.1:",
                      "-o", "naming.formats:%n.rtc"};
      options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
      options.unsetEnv = {"DISPLAY"};
      host.reset(new ChildProcess(binaryPath("frame_viewComp"), options));
    }

    ~FrameViewHost() override
    {
      if (host->signal(SIGTERM))
        host->waitExit(std::chrono::seconds(20));
    }

    NamingService naming;
    std::unique_ptr<ChildProcess> host;
  };

  TEST_F(FrameViewHost, ProfileMatchesTheComponentTable)
  {
    ASSERT_TRUE(eventuallyFrom({host.get()}, [this] { return naming.isBound("frame_view0.rtc"); }));
    CORBA::Object_var object = naming.resolve("frame_view0.rtc");
    RTC::RTObject_var component = RTC::RTObject::_narrow(object);
    ASSERT_FALSE(CORBA::is_nil(component));
    RTC::ComponentProfile_var profile = component->get_component_profile();
    EXPECT_STREQ("frame_view", profile->type_name);
    EXPECT_EQ(shiftJisDescription, std::string(profile->description));
    EXPECT_EQ(32u, shiftJisDescription.size());
    EXPECT_STREQ("1.0.0", profile->version);
    EXPECT_STREQ("Orvanel", profile->vendor);
    EXPECT_STREQ("Category", profile->category);
    const std::vector<std::pair<std::string, std::string>> table = {
      {"implementation_id", "frame_view"},
      {"activity_type", "PERIODIC"},
      {"kind", "DataFlowComponent"},
      {"max_instance", "1"},
      {"language", "C++"},
      {"lang_type", "compile"},
      {"conf.default.window_name", "image"},
      {"conf.__widget__.window_name", "text"},
      {"conf.default.fit", "off"},
      {"conf.default.overlay", "off"},
      {"conf.default.normalize", "off"},
      {"conf.default.placeholder", "off"},
      {"conf.default.read", "next"},
      {"conf.__constraints__.read", "(next,newest)"},
      {"conf.__constraints__.fit", "(off,none,no,false,0,[0-9]*x[0-9]*)"},
      {"conf.__constraints__.overlay", "(off,on,no,yes,false,true,0,1,none)"}};
    for (const auto& row : table)
      EXPECT_EQ(row.second, NVUtil::toString(profile->properties, row.first.c_str())) << row.first;

    ChildOptions options;
    options.args = {"cat", "-a", "/" + naming.address() + "/frame_view0.rtc"};
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess rtctl(binaryPath("rtctl"), options);
    ASSERT_EQ(boost::optional<int>(0), rtctl.waitExit(std::chrono::seconds(60)));
    const std::string shown = rtctl.text();
    for (const std::string& line :
         {std::string("Type name      frame_view"), std::string("Version        1.0.0"),
          std::string("Vendor         Orvanel"), std::string("Category       Category"),
          "Description    " + shiftJisDescription, std::string("IDL:RTC/Timed_cvMat:1.0")})
      EXPECT_NE(std::string::npos, shown.find(line)) << line << "\nin\n" << shown;
    EXPECT_EQ(1u, rtctl.countLines("window_name  image"));
    EXPECT_EQ(1u, rtctl.countLines("window_name  text"));
  }

  // The values of one configuration set of a running component, by name.
  std::map<std::string, std::string> configurationSet(RTC::RTObject_ptr component, const char* id)
  {
    SDOPackage::Configuration_var configuration = component->get_configuration();
    SDOPackage::ConfigurationSet_var set = configuration->get_configuration_set(id);
    std::map<std::string, std::string> values;
    for (CORBA::ULong i = 0; i < set->configuration_data.length(); ++i)
      {
        const char* value = "";
        set->configuration_data[i].value >>= value;
        values[set->configuration_data[i].name.in()] = value;
      }
    return values;
  }

  // A parameter's entry in a help text: its name line and the indented
  // lines below it; empty when the text has no entry of that name.
  std::string helpEntry(const std::string& text, const std::string& name)
  {
    std::string::size_type at = text.find("\n  " + name + "\n");
    if (at == std::string::npos)
      return "";
    const std::string::size_type begin = ++at;
    do
      at = text.find('\n', at) + 1;
    while (at != 0 && text.compare(at, 6, "      ") == 0);
    return text.substr(begin, at == 0 ? std::string::npos : at - begin);
  }

  // The help lists every parameter the running component has in its set
  // "default", with that default and the values its constraint admits.
  TEST_F(FrameViewHost, HelpListsEveryRegisteredParameterWithItsDefault)
  {
    ASSERT_TRUE(eventuallyFrom({host.get()}, [this] { return naming.isBound("frame_view0.rtc"); }));
    CORBA::Object_var object = naming.resolve("frame_view0.rtc");
    RTC::RTObject_var component = RTC::RTObject::_narrow(object);
    ASSERT_FALSE(CORBA::is_nil(component));
    const std::map<std::string, std::string> defaults = configurationSet(component, "default");
    const std::map<std::string, std::string> constraints =
      configurationSet(component, "__constraints__");
    EXPECT_EQ(1u, defaults.count("window_name"));

    ChildOptions options;
    options.args = {"--help"};
    ChildProcess help(binaryPath("frame_viewComp"), options);
    ASSERT_EQ(boost::optional<int>(0), help.waitExit(std::chrono::seconds(30)));
    const std::string text = help.text();
    for (const auto& parameter : defaults)
      {
        const auto constraint = constraints.find(parameter.first);
        const std::string accepted =
          constraint == constraints.end() ? "any text" : "one of " + constraint->second;
        const std::string entry = "default: " + parameter.second + "; accepts: " + accepted + "\n";
        const std::string listed = helpEntry(text, parameter.first);
        ASSERT_FALSE(listed.empty()) << parameter.first << " is not listed in\n" << text;
        EXPECT_NE(std::string::npos, listed.find(entry)) << "no \"" << entry << "\" in\n" << listed;
      }
  }

  void rtctl(const std::string& verb, const std::string& path)
  {
    ChildOptions options;
    options.args = {verb, path};
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess tool(binaryPath("rtctl"), options);
    ASSERT_EQ(boost::optional<int>(0), tool.waitExit(std::chrono::seconds(60))) << verb;
  }

  // A host whose log (on its standard output) includes the periodic
  // context's timing lines, which it writes once every 1001 cycles: two of
  // them written after a moment prove that whole cycles ran since.
  class FrameViewHostCycles : public FrameViewHost
  {
  protected:
    FrameViewHostCycles()
      : FrameViewHost({"-o", "logger.file_name:STDOUT", "-o", "logger.log_level:PARANOID"})
    {
    }

    std::size_t cycleLines() const { return host->countLines("Execution: "); }
  };

  // Without a connection every execution finds no data: nothing is shown,
  // and deactivation has no window to close, so even a host without a
  // display keeps running.
  TEST_F(FrameViewHostCycles, WithoutConnectionOpensNoWindowAndKeepsRunningHeadless)
  {
    ASSERT_TRUE(eventuallyFrom({host.get()}, [this] { return naming.isBound("frame_view0.rtc"); }));
    const std::string path = "/" + naming.address() + "/frame_view0.rtc";
    CORBA::Object_var object = naming.resolve("frame_view0.rtc");
    RTC::RTObject_var component = RTC::RTObject::_narrow(object);
    RTC::ExecutionContextList_var contexts = component->get_owned_contexts();
    ASSERT_EQ(1u, contexts->length());

    rtctl("act", path);
    const std::size_t before = cycleLines();
    ASSERT_TRUE(eventuallyFrom({host.get()}, [&] { return cycleLines() >= before + 2; }))
      << "the context does not execute the component";
    EXPECT_EQ(RTC::ACTIVE_STATE, contexts[0]->get_component_state(component));
    rtctl("deact", path);
    EXPECT_EQ(RTC::INACTIVE_STATE, contexts[0]->get_component_state(component));
    EXPECT_TRUE(host->running());
  }

  TEST(FrameViewExecutable, ExportsOnlyFrameViewInit)
  {
    ChildOptions options;
    options.args = {"-D", "--defined-only", binaryPath("frame_viewComp")};
    ChildProcess nm("nm", options);
    ASSERT_EQ(boost::optional<int>(0), nm.waitExit(std::chrono::seconds(60)));
    // "address type name"; a lower-case type is a local symbol, which
    // nothing outside can bind to.
    std::vector<std::string> exported;
    for (const std::string& line : nm.lines())
      {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && std::isupper(static_cast<unsigned char>(type[0])))
          exported.push_back(type + " " + name);
      }
    EXPECT_EQ(std::vector<std::string>{"T frame_viewInit"}, exported) << nm.text();
  }

  // With the logger off the one line is all there is; the exit status says
  // the start-up failed, without a core dump.
  TEST(FrameViewExecutable, FailedCreationPrintsOneLineAndExitsWithStatusOne)
  {
    ChildOptions options;
    options.args = {"-o", "naming.enable:NO",
                    "-o", "logger.enable:NO",
                    "-o", "exec_cxt.periodic.type:NoSuchExecutionContext"};
    test_support::runAsReleased(options);
    ChildProcess host(binaryPath("frame_viewComp"), options);
    EXPECT_EQ(boost::optional<int>(1), host.waitExit(std::chrono::seconds(60)));
    EXPECT_EQ("Component create failed.\n", host.text(ChildProcess::Stream::Stderr));
    EXPECT_EQ("", host.text());
  }
} // namespace
