// rtctl's ORB message limit: the port profile of a sender carries its last
// sample, 24 MB for one 3840x2160 BGR image inline, which rtctl reads under
// the same 256 MiB limit as the components; a reply still too large names
// the limit and the variable that raises it.
#include "rtctl_runner.h"

#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestOrb.h"

#include "Timed_cvMat.hh"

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

  // True when the sender's port profile carries a whole 3840x2160 image.
  bool carriesFullImage(const ImageProgram& sender)
  {
    RTC::PortProfile_var profile = sender.port->get_port_profile();
    const CORBA::Long index = NVUtil::find_index(profile->properties, "dataport.data_value");
    const RTC::Timed_cvMat* image = nullptr;
    return index >= 0 && (profile->properties[static_cast<CORBA::ULong>(index)].value >>= image) &&
           image->data.width == 3840 && image->data.height == 2160 &&
           image->data.data.length() == 3840u * 2160u * 3u;
  }

  TEST(RtctlMessageLimit, ALargeLastSampleFitsAndATooSmallLimitIsNamed)
  {
    testOrb();
    NamingService naming;
    ImageProgram sender = startImageComponent(
      "imgsend", naming, "", {"-s", "3840x2160", "--inline", "-r", "5"}, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(sender.component.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));
    ASSERT_TRUE(test_support::eventuallyFrom({&sender}, [&] { return sender.active(); }));
    // The port's profile holds its bound value from the start, an empty
    // image until the first one is sent: wait for a sent one.
    ASSERT_TRUE(test_support::eventuallyFrom({&sender}, [&] { return carriesFullImage(sender); }))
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
