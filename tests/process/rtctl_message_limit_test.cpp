// rtctl's ORB message limit: the port profile of a sender carries its last
// sample, 24 MB for one 3840x2160 BGR image inline, which rtctl reads under
// the same 256 MiB limit as the components; a reply still too large names
// the limit and the variable that raises it.
#include "rtctl_runner.h"

#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestOrb.h"

#include <rtm/NVUtil.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
  using ::testing::HasSubstr;
  using namespace test_support;

  struct LimitCase
  {
    const char* name;
    std::map<std::string, std::string> env;
    int status;
    std::string errText; // contained in standard error; empty: nothing there
  };

  TEST(RtctlMessageLimit, ALargeLastSampleFitsAndATooSmallLimitIsNamed)
  {
    testOrb();
    NamingService naming;
    ImageProgram sender = startImageComponent(
      "imgsend", naming, "", {"-s", "3840x2160", "--inline", "-r", "5"}, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(sender.component.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
    ASSERT_TRUE(test_support::eventuallyFrom({&sender}, [&] { return sender.active(); }));
    // Once an image is sent the port's profile carries it.
    ASSERT_TRUE(test_support::eventuallyFrom(
      {&sender},
      [&] {
        RTC::PortProfile_var profile = sender.port->get_port_profile();
        return NVUtil::find_index(profile->properties, "dataport.data_value") >= 0;
      }))
      << "no image sent";

    const std::string path = "/" + naming.address() + "/imgsend0.rtc";
    const LimitCase cases[] = {
      {"default limit", {}, 0, ""},
      {"limit too small",
       {{"RTCTL_MAX_MESSAGE_SIZE", "1048576"}},
       1,
       "(the message exceeds rtctl's message limit of 1048576 bytes; RTCTL_MAX_MESSAGE_SIZE "
       "raises it)"},
      {"limit not a number",
       {{"RTCTL_MAX_MESSAGE_SIZE", "1M"}},
       2,
       "rtctl: RTCTL_MAX_MESSAGE_SIZE: '1M' is not a number of bytes from 8192 to 4294967295"},
    };
    for (const LimitCase& c : cases)
      {
        SCOPED_TRACE(c.name);
        const RtctlRun run = runRtctl({"cat", path}, c.env);
        EXPECT_EQ(boost::optional<int>(c.status), run.status) << run.err;
        if (c.errText.empty())
          {
            EXPECT_EQ("", run.err);
            EXPECT_THAT(run.out, HasSubstr("image  DataOutPort"));
          }
        else
          EXPECT_THAT(run.err, HasSubstr(c.errText));
      }
  }
} // namespace
