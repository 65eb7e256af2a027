// A sender whose images are larger than the receiver's ORB accepts: the
// receiver refuses every message, and the sender names that cause and the
// receiver-side option that raises the limit, once per connection.
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestOrb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
  using namespace std::chrono_literals;
  using namespace test_support;
  using ::testing::HasSubstr;

  const auto timeout = 30s;

  std::size_t countIn(const std::string& text, const std::string& what)
  {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }

  TEST(DataportMessageLimit, TheSenderNamesTheReceiversLimitOncePerConnection)
  {
    testOrb();
    NamingService naming;
    // The ORB's own default of 2 MiB, below one 1920x1080 BGR image.
    ImageProgram receiver =
      startImageComponent("frame_viewComp", naming, "",
                          {"-o", "corba.args:-ORBgiopMaxMsgSize 2097152"}, "frame_view0.rtc");
    ImageProgram sender = startImageComponent(
      "imgsend", naming, "", {"-s", "1920x1080", "--inline", "-r", "20"}, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(receiver.port.in()));
    ASSERT_FALSE(CORBA::is_nil(sender.port.in()));
    ASSERT_EQ(RTC::RTC_OK, sender.context->activate_component(sender.component.in()));

    const std::string warning = "the receiver refused a message of 6220";
    for (int connection = 1; connection <= 2; ++connection)
      {
        SCOPED_TRACE(connection);
        ASSERT_FALSE(connectPorts(sender.port.in(), receiver.port.in()).empty());
        ASSERT_TRUE(eventuallyFrom(
          {&sender, &receiver},
          [&] {
            return countIn(logOf(*sender.process), warning) == static_cast<std::size_t>(connection);
          },
          timeout));
        // The refused connection is dropped; nothing more is said about it.
        ASSERT_TRUE(eventuallyFrom(
          {&sender, &receiver}, [&] { return sender.connections() == 0; }, timeout));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(static_cast<std::size_t>(connection), countIn(logOf(*sender.process), warning));
      }
    const std::string log = logOf(*sender.process);
    EXPECT_THAT(log, HasSubstr(" bytes: above its ORB's message limit; the receiver's "
                               "corba.args -ORBgiopMaxMsgSize BYTES raises it"))
      << log;
  }
} // namespace
