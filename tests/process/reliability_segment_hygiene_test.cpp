// imgsend's shared-memory segment as the file system shows it: created for
// its own user only unless configured otherwise, replacing a stale segment
// of the same name, and removed when the process ends on SIGTERM or SIGINT.
#include "support/TestObjects.h"
#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"

#include "support/ImageProcesses.h"
#include "support/NamingService.h"

#include <rtm/idl/RTCStub.h>

#include <boost/interprocess/shared_memory_object.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace
{
  enum class Before
  {
    Nothing,
    // An object of that name that is not a segment at all, open to all.
    ForeignObject,
    // The segment of an imgsend that was killed.
    KilledSender
  };

  struct HygieneCase
  {
    const char* what;
    std::vector<std::string> flags;
    Before before;
    int endSignal;
    mode_t mode;
  };

  std::ostream& operator<<(std::ostream& out, const HygieneCase& c)
  {
    return out << c.what;
  }

  std::string segmentPath(const std::string& name)
  {
    return "/dev/shm/" + name;
  }

  bool exists(const std::string& name)
  {
    return ::access(segmentPath(name).c_str(), F_OK) == 0;
  }

  class SegmentHygiene : public ::testing::TestWithParam<HygieneCase>
  {
  protected:
    SegmentHygiene() : segment(testObjectName("rel_hygiene") + "_" + GetParam().what)
    {
      bip::shared_memory_object::remove(segment.c_str());
    }

    ~SegmentHygiene() override { bip::shared_memory_object::remove(segment.c_str()); }

    // An imgsend sending through `segment`, active.
    std::unique_ptr<ChildProcess> activeSender(const std::vector<std::string>& flags)
    {
      std::vector<std::string> args = {"--shared", "--segment", segment, "--size", "64x48"};
      args.insert(args.end(), flags.begin(), flags.end());
      std::unique_ptr<ChildProcess> sender =
        test_support::startImageProgram("imgsend", naming.address(), "", args);
      // A killed sender's binding may still be there until this one
      // replaces it: wait for a component that answers.
      RTC::RTObject_var component;
      RTC::ExecutionContextList_var contexts;
      const ::testing::AssertionResult answered = test_support::eventuallyFrom({sender.get()}, [&] {
        try
          {
            component = test_support::resolveComponent(naming, "imgsend0.rtc");
            if (CORBA::is_nil(component.in()))
              return false;
            contexts = component->get_owned_contexts();
            return contexts->length() > 0;
          }
        catch (const CORBA::Exception&)
          {
            return false;
          }
      });
      EXPECT_TRUE(answered);
      if (!answered)
        return sender;
      EXPECT_EQ(RTC::RTC_OK, contexts[0]->activate_component(component.in()))
        << test_support::logOf(*sender);
      return sender;
    }

    NamingService naming;
    std::string segment;
  };

  TEST_P(SegmentHygiene, SegmentIsPrivateSoundAndRemovedAtTheEnd)
  {
    const HygieneCase c = GetParam();
    if (c.before == Before::ForeignObject)
      {
        bip::permissions everyone;
        everyone.set_unrestricted();
        bip::shared_memory_object foreign(bip::create_only, segment.c_str(), bip::read_write,
                                          everyone);
        foreign.truncate(100);
      }
    if (c.before == Before::KilledSender)
      {
        std::unique_ptr<ChildProcess> killed = activeSender({});
        ASSERT_TRUE(test_support::eventuallyFrom({killed.get()}, [&] {
          return test_support::logOf(*killed).find("through segment " + segment) !=
                 std::string::npos;
        }));
        ASSERT_TRUE(killed->signal(SIGKILL));
        killed->waitExit(std::chrono::seconds(20));
        ASSERT_TRUE(exists(segment)) << "a killed sender cannot remove its segment";
      }

    std::unique_ptr<ChildProcess> sender = activeSender(c.flags);
    // Activation creates the segment; until then a stale object of the
    // name may still be there.
    ASSERT_TRUE(test_support::eventuallyFrom(
      {sender.get()},
      [&] {
        return test_support::logOf(*sender).find("through segment " + segment) != std::string::npos;
      }))
      << test_support::logOf(*sender);
    struct stat st;
    ASSERT_EQ(0, ::stat(segmentPath(segment).c_str(), &st));
    EXPECT_EQ(c.mode, st.st_mode & 07777);
    EXPECT_EQ(::geteuid(), st.st_uid);
    {
      USM::ImageSegment opened(bip::open_only, segment.c_str());
      EXPECT_NE(nullptr, opened.find<unsigned char>(USM::dataObjectName(0).c_str()).first);
      EXPECT_EQ(static_cast<std::size_t>(st.st_size), opened.get_size());
    }

    ASSERT_TRUE(sender->signal(c.endSignal));
    EXPECT_EQ(boost::optional<int>(0), sender->waitExit(std::chrono::seconds(30)));
    EXPECT_FALSE(exists(segment)) << "segment left behind";
  }

  INSTANTIATE_TEST_SUITE_P(
    Senders, SegmentHygiene,
    ::testing::Values(HygieneCase{"default", {}, Before::Nothing, SIGTERM, 0600},
                      HygieneCase{
                        "configured", {"--segment-mode", "0640"}, Before::Nothing, SIGINT, 0640},
                      HygieneCase{"foreign", {}, Before::ForeignObject, SIGTERM, 0600},
                      HygieneCase{"stale", {}, Before::KilledSender, SIGINT, 0600}),
    [](const ::testing::TestParamInfo<HygieneCase>& info) { return std::string(info.param.what); });
} // namespace
