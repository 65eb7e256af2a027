// Bad image messages sent straight to a running frame_viewComp over a raw
// InPortCdr connection: after each one the viewer is still active, shows
// the next good frame, has logged what was wrong and has not allocated what
// a lying header asked for. Then hostile objects under a segment's name, as
// any local user or a crashing sender can leave them: none stalls or ends
// the viewer, and it still ends promptly on SIGTERM.
#include "Timed_cvMat.hh"

#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"

#include "image/support/VirtualDisplay.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/ShownPattern.h"
#include "support/TestObjects.h"
#include "support/TestHost.h"
#include "support/TestOrb.h"

#include <rtm/idl/DataPortStub.h>
#include <rtm/idl/RTCStub.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

namespace bip = boost::interprocess;

namespace
{
  // Good frames: imgsend's pattern, whose counter tells them apart on the
  // screen.
  const cv::Size goodSize(320, 240);

  // A lying header must not make the viewer allocate what it claims; a
  // legitimate frame of goodSize is a fraction of this.
  const long allocationAllowanceKiB = 64 * 1024;

  // These are the fields common to inline and shared messages, preset for an inline one;
  // sharedImage overrides the shared ones. Width and height are 16 bits wide on the wire, so 65535
  // is the largest value that survives the cast.
  RTC::Timed_cvMat header(int matType, int width, int height)
  {
    RTC::Timed_cvMat value;
    value.tm.sec = 0;
    value.tm.nsec = 0;
    value.data.data_type = "test";
    value.data.mat_type = matType;
    value.data.width = static_cast<CORBA::UShort>(width);
    value.data.height = static_cast<CORBA::UShort>(height);
    value.data.bpp = 0;
    value.data.is_shared = false;
    value.data.name = "";
    value.data.memory_index = -1;
    value.data.length = 0;
    return value;
  }

  // The byte count is independent of the type and size, which is how a test makes them disagree:
  // 320x240 in CV_8UC3 needs 230400 bytes, but 1000 can be sent. The length field and the sequence
  // length do agree with each other.
  RTC::Timed_cvMat inlineImage(int matType, int width, int height, std::size_t bytes)
  {
    RTC::Timed_cvMat value = header(matType, width, height);
    value.data.length = static_cast<CORBA::Long>(bytes);
    value.data.data.length(static_cast<CORBA::ULong>(bytes));
    if (bytes != 0) // an empty sequence has no buffer to fill
      std::memset(value.data.data.get_buffer(), 0x5A, bytes);
    return value;
  }

  RTC::Timed_cvMat inlinePicture(const cv::Mat& picture)
  {
    // For a 320x240 picture of three 8-bit channels this is 76800 * 3 = 230400. The single memcpy
    // needs a picture whose rows lie in memory without gaps.
    const std::size_t bytes = picture.total() * picture.elemSize();
    RTC::Timed_cvMat value = inlineImage(picture.type(), picture.cols, picture.rows, bytes);
    std::memcpy(value.data.data.get_buffer(), picture.data, bytes);
    return value;
  }

  // The message carries no pixels, just the segment name, object index and byte count, so none of
  // the three has to be true. The type is fixed to CV_8UC3, and length must fit in 32 bits.
  RTC::Timed_cvMat sharedImage(const std::string& segment, int index, long length,
                               int width = goodSize.width, int height = goodSize.height)
  {
    RTC::Timed_cvMat value = header(CV_8UC3, width, height);
    value.data.is_shared = true;
    value.data.name = segment.c_str();
    value.data.memory_index = index;
    value.data.length = static_cast<CORBA::Long>(length);
    return value;
  }

  std::vector<CORBA::Octet> marshal(const RTC::Timed_cvMat& value)
  {
    testOrb(); // strings need the ORB's code sets
    cdrMemoryStream cdr;
    cdr.setByteSwapFlag(true); // little-endian, the connection's order
    value >>= cdr;
    // The octets are copied out because the buffer belongs to the stream, which ends with this
    // function.
    const auto* begin = static_cast<const CORBA::Octet*>(cdr.bufPtr());
    return std::vector<CORBA::Octet>(begin, begin + cdr.bufSize());
  }

  OpenRTM::CdrData cdrData(const std::vector<CORBA::Octet>& octets)
  {
    // An empty vector gives a sequence of length zero, which one of the bad inputs sends as it is.
    OpenRTM::CdrData data;
    data.length(static_cast<CORBA::ULong>(octets.size()));
    if (!octets.empty())
      std::memcpy(data.get_buffer(), octets.data(), octets.size());
    return data;
  }

  // Shared-memory objects the test creates, removed again at its end.
  class TestSegments
  {
  public:
    TestSegments() : m_prefix(testObjectName("rel_bad") + "_") {}
    ~TestSegments()
    {
      for (const std::string& name : m_names)
        {
          bip::shared_memory_object::remove(name.c_str());
          ::rmdir(pathOf(name).c_str()); // a directory planted under the name
        }
    }

    // On Linux a POSIX shared-memory object is a file in this folder, which is why a FIFO,
    // directory or link can be planted under a segment's name.
    static std::string pathOf(const std::string& name) { return "/dev/shm/" + name; }
    const std::string& prefix() const { return m_prefix; }

    std::string name(const std::string& what)
    {
      // The name is recorded before anything is created, so the destructor cleans up even if the
      // creation throws. A leftover of the same name is removed because the creators here use
      // create_only and would fail on it.
      m_names.push_back(m_prefix + what);
      bip::shared_memory_object::remove(m_names.back().c_str());
      return m_names.back();
    }

    // A sound segment with the object data_idx0 of `bytes` bytes, filled
    // with `picture` when given.
    std::string managed(const std::string& what, std::size_t bytes,
                        const cv::Mat& picture = cv::Mat())
    {
      const std::string segment = name(what);
      // The extra 64 KiB hold the segment's own bookkeeping and any small objects added later. A
      // good frame thus gives a segment of 230400 + 65536 = 295936 bytes.
      USM::ImageSegment memory(bip::create_only, segment.c_str(), bytes + 64 * 1024);
      // The object starts out filled with zeros. A picture, when given, must hold at least `bytes`
      // bytes, since that many are copied from it. Returning unmaps the segment but leaves it
      // under its name.
      unsigned char* object =
        memory.construct<unsigned char>(USM::dataObjectName(0).c_str())[bytes](0);
      if (!picture.empty())
        std::memcpy(object, picture.data, bytes);
      return segment;
    }

    // A plain shared-memory object: `bytes` random octets whose first
    // 32-bit word is `firstWord` (a managed segment's initialisation state).
    std::string plain(const std::string& what, std::size_t bytes, std::uint32_t firstWord)
    {
      const std::string segment = name(what);
      bip::shared_memory_object object(bip::create_only, segment.c_str(), bip::read_write);
      object.truncate(static_cast<bip::offset_t>(bytes));
      bip::mapped_region region(object, bip::read_write);
      // The fixed seed makes the garbage the same in each run. The state word is written after the
      // fill, over the first four random octets, so `bytes` must be at least 4.
      std::mt19937 random(7);
      auto* octets = static_cast<unsigned char*>(region.get_address());
      for (std::size_t i = 0; i < bytes; ++i)
        octets[i] = static_cast<unsigned char>(random());
      std::memcpy(octets, &firstWord, sizeof firstWord);
      return segment;
    }

    // A sound segment cut short after it was written.
    std::string truncated(const std::string& what)
    {
      const std::string segment = managed(what, 1024 * 1024);
      bip::shared_memory_object object(bip::open_only, segment.c_str(), bip::read_write);
      // The segment was 1 MiB + 64 KiB long. Its first 8192 bytes survive, so the state word still
      // says initialised while the rest of what the header describes is gone. managed() has
      // unmapped it by now, so this process touches none of the lost pages.
      object.truncate(8192);
      return segment;
    }

  private:
    std::string m_prefix;
    std::vector<std::string> m_names;
  };

  // The datum is a function, so its shared-memory objects are created when the case runs and not
  // when the table is built. In the table, putResult is PORT_OK for a message that decodes even if
  // its image is unusable, and PORT_ERROR for octets that do not decode.
  struct BadInput
  {
    const char* what;
    std::function<std::vector<CORBA::Octet>(TestSegments&)> datum;
    OpenRTM::PortStatus putResult;
    // Text the viewer's log gains; empty where the message is not a fault.
    std::string logged;
  };

  // 320 * 240 * 3 = 230400, the byte count of a good frame in CV_8UC3.
  const std::size_t goodBytes = static_cast<std::size_t>(goodSize.area()) * 3;

  std::vector<BadInput> badInputs()
  {
    using Octets = std::vector<CORBA::Octet>;
    const std::string mismatch = "does not match";
    const std::string ignored = "image ignored: object 'data_idx0' of shared-memory segment '";
    return {
      {"inline data shorter than the header says",
       [](TestSegments&) { return marshal(inlineImage(CV_8UC3, 320, 240, 1000)); },
       OpenRTM::PORT_OK, mismatch},
      {"inline data longer than the header says",
       [](TestSegments&) { return marshal(inlineImage(CV_8UC3, 4, 4, 4000)); }, OpenRTM::PORT_OK,
       mismatch},
      {"inline image without pixel bytes",
       [](TestSegments&) { return marshal(inlineImage(CV_8UC3, 320, 240, 0)); }, OpenRTM::PORT_OK,
       "inline image without pixel bytes"},
      {"width 0", [](TestSegments&) { return marshal(inlineImage(CV_8UC1, 0, 16, 64)); },
       OpenRTM::PORT_OK, mismatch},
      {"height 0", [](TestSegments&) { return marshal(inlineImage(CV_8UC1, 16, 0, 64)); },
       OpenRTM::PORT_OK, mismatch},
      {"width and height 65535, 4 channels",
       [](TestSegments&) { return marshal(inlineImage(CV_8UC4, 65535, 65535, 4096)); },
       OpenRTM::PORT_OK, mismatch},
      {"mat_type of depth 7, which has no display form",
       [](TestSegments&) { return marshal(inlineImage(CV_MAKETYPE(7, 1), 8, 8, 8 * 8 * 2)); },
       OpenRTM::PORT_OK, "image ignored: inline image"},
      {"mat_type of 512 channels, bytes to match",
       [](TestSegments&) {
         return marshal(inlineImage(CV_MAKETYPE(CV_8U, 512), 2, 2, 2 * 2 * 512));
       },
       OpenRTM::PORT_OK, "image ignored: inline image"},
      {"mat_type -1 (every bit set)",
       [](TestSegments&) { return marshal(inlineImage(-1, 320, 240, 1000)); }, OpenRTM::PORT_OK,
       mismatch},
      {"shared length negative",
       [](TestSegments& s) {
         return marshal(sharedImage(s.managed("negative", goodBytes), 0, -1));
       },
       OpenRTM::PORT_OK, "negative pixel byte count -1"},
      {"shared length larger than the object",
       [](TestSegments& s) {
         return marshal(sharedImage(s.managed("small", 1000), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, "exceeds the"},
      {"shared length 65535x65535x3 of a small object",
       [](TestSegments& s) {
         return marshal(sharedImage(s.managed("huge", 1000), 0, 0x7FFFFFFF, 65535, 65535));
       },
       OpenRTM::PORT_OK, "exceeds the"},
      {"shared length zero: nothing to copy",
       [](TestSegments& s) { return marshal(sharedImage(s.managed("zero", goodBytes), 0, 0)); },
       OpenRTM::PORT_OK, ""},
      {"shared object index not in the segment",
       [](TestSegments& s) {
         return marshal(
           sharedImage(s.managed("index", goodBytes), 5, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK,
       "Assertion failed cannot find shared memory in USM::InPort<struct RTC::Timed_cvMat>::read"},
      {"segment that does not exist",
       [](TestSegments& s) {
         return marshal(sharedImage(s.name("absent"), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, ignored + testObjectName("rel_bad")},
      {"empty segment name",
       [](TestSegments&) { return marshal(sharedImage("", 0, static_cast<long>(goodBytes))); },
       OpenRTM::PORT_OK, ignored + "'"},
      {"segment name with '/'",
       [](TestSegments&) {
         return marshal(sharedImage("../shm/x", 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, ignored + "../shm/x'"},
      {"segment name '..'",
       [](TestSegments&) { return marshal(sharedImage("..", 0, static_cast<long>(goodBytes))); },
       OpenRTM::PORT_OK, ignored + "..'"},
      {"segment of garbage",
       [](TestSegments& s) {
         return marshal(
           sharedImage(s.plain("garbage", 65536, 0xDEADBEEF), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, ignored + testObjectName("rel_bad")},
      {"segment of garbage marked initialised",
       [](TestSegments& s) {
         return marshal(sharedImage(s.plain("marked", 65536, 2), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, "is not an intact managed segment"},
      {"segment cut short",
       [](TestSegments& s) {
         return marshal(sharedImage(s.truncated("short"), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, "is not an intact managed segment"},
      {"stale segment of a sender killed while initialising it",
       [](TestSegments& s) {
         return marshal(sharedImage(s.plain("stale", 65536, 1), 0, static_cast<long>(goodBytes)));
       },
       OpenRTM::PORT_OK, "is still being initialised by its creator"},
      {"truncated CdrData",
       [](TestSegments&) {
         Octets octets = marshal(inlineImage(CV_8UC3, 320, 240, goodBytes));
         octets.resize(40);
         return octets;
       },
       OpenRTM::PORT_ERROR, "a datum of 40 octets that does not decode was refused"},
      {"random CdrData",
       [](TestSegments&) {
         std::mt19937 random(11);
         Octets octets(4096);
         for (CORBA::Octet& octet : octets)
           octet = static_cast<CORBA::Octet>(random());
         return octets;
       },
       OpenRTM::PORT_ERROR, "a datum of 4096 octets that does not decode was refused"},
      {"empty CdrData", [](TestSegments&) { return Octets(); }, OpenRTM::PORT_ERROR,
       "an empty datum was refused"},
    };
  }

  // frame_viewComp under a display of its own, its InPort "image" connected
  // to nothing but the InPortCdr object the test puts into, and active.
  class RawViewer : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      cv::setNumThreads(0);
      viewer =
        test_support::startImageProgram("frame_viewComp", naming.address(), display.name(), {});
      ASSERT_TRUE(waitForBindingBy(*viewer, naming, "frame_view0.rtc", test_support::patience))
        << viewer->report();
      component = test_support::resolveComponent(naming, "frame_view0.rtc");
      RTC::PortService_var port = test_support::portOf(component.in(), "image");
      ASSERT_FALSE(CORBA::is_nil(port.in()));

      // A connection of the one port: the port publishes its InPortCdr
      // object in the returned profile.
      RTC::ConnectorProfile profile;
      profile.name = "raw";
      profile.connector_id = "";
      profile.ports.length(1);
      profile.ports[0] = RTC::PortService::_duplicate(port.in());
      const std::pair<const char*, const char*> entries[] = {
        {"dataport.dataflow_type", "push"},
        {"dataport.interface_type", "corba_cdr"},
        {"dataport.subscription_type", "flush"}};
      profile.properties.length(3);
      for (CORBA::ULong i = 0; i < 3; ++i)
        {
          profile.properties[i].name = entries[i].first;
          profile.properties[i].value <<= entries[i].second;
        }
      ASSERT_EQ(RTC::RTC_OK, port->connect(profile));
      for (CORBA::ULong i = 0; i < profile.properties.length(); ++i)
        if (std::string(profile.properties[i].name) == "dataport.corba_cdr.inport_ior")
          {
            const char* ior = nullptr;
            ASSERT_TRUE(profile.properties[i].value >>= ior);
            CORBA::Object_var object = testOrb()->string_to_object(ior);
            inport = OpenRTM::InPortCdr::_narrow(object.in());
          }
      ASSERT_FALSE(CORBA::is_nil(inport.in()));

      RTC::ExecutionContextList_var contexts = component->get_owned_contexts();
      ASSERT_EQ(1u, contexts->length());
      context = RTC::ExecutionContext::_duplicate(contexts[0].in());
      ASSERT_EQ(RTC::RTC_OK, context->activate_component(component.in()));
    }

    void TearDown() override
    {
      // TearDown also runs after a SetUp that failed early, when there may be no viewer yet. The
      // wait is skipped if the signal could not be sent.
      if (viewer && viewer->signal(SIGTERM))
        viewer->waitExit(std::chrono::seconds(20));
    }

    // Puts the pattern of `counter` until the window shows it.
    bool showsGoodFrame(std::uint32_t counter)
    {
      const OpenRTM::CdrData good = cdrData(marshal(
        inlinePicture(imgsend::renderTestPattern(counter, goodSize.width, goodSize.height))));
      return test_support::eventuallyWhileRunning(
        {viewer.get()},
        [&] {
          inport->put(good);
          return shows(counter);
        },
        std::chrono::seconds(90), std::chrono::milliseconds(100));
    }

    // True once the window shows the pattern of `counter`.
    bool shows(std::uint32_t counter)
    {
      // Without a window of that title the answer is false. A picture with another counter does
      // not count, so a frame left over from before cannot pass for the new one.
      for (const image_test::XWindow& window : display.viewableWindows("image"))
        if (shownPatternCounter(display.screenshot(), window.area, goodSize) == counter)
          return true;
      return false;
    }

    // Puts a shared message naming object 0 of `segment` until the window
    // shows the pattern of `counter`, which the object holds.
    bool showsSharedFrame(const std::string& segment, std::uint32_t counter)
    {
      const OpenRTM::CdrData message =
        cdrData(marshal(sharedImage(segment, 0, static_cast<long>(goodBytes))));
      return test_support::eventuallyWhileRunning(
        {viewer.get()},
        [&] {
          inport->put(message);
          return shows(counter);
        },
        std::chrono::seconds(90), std::chrono::milliseconds(100));
    }

    // This is a remote call into the viewer, so the tests check that the process is running before
    // they ask.
    RTC::LifeCycleState state() { return context->get_component_state(component.in()); }

    // Members are destroyed in reverse order, so the viewer goes before the naming service and the
    // display it uses.
    image_test::VirtualDisplay display{1024, 768};
    NamingService naming;
    std::unique_ptr<ChildProcess> viewer;
    RTC::RTObject_var component;
    RTC::ExecutionContext_var context;
    OpenRTM::InPortCdr_var inport;
  };

  TEST_F(RawViewer, EveryBadMessageIsLoggedAndTheNextGoodFrameIsShown)
  {
    TestSegments segments;
    // Each frame takes the next number: 1000 for the first, 1001 for the shared one, 1002 after
    // the first bad message. A stale picture therefore cannot satisfy a later check.
    std::uint32_t counter = 1000;
    ASSERT_TRUE(showsGoodFrame(counter)) << "no good frame shown at all\n"
                                         << test_support::logOf(*viewer);

    // A sound shared frame too, so the shared path is known to work here.
    const cv::Mat sharedPicture =
      imgsend::renderTestPattern(++counter, goodSize.width, goodSize.height);
    const std::string goodSegment = segments.managed("good", goodBytes, sharedPicture);
    ASSERT_TRUE(showsSharedFrame(goodSegment, counter)) << "the shared frame was not shown";

    for (const BadInput& c : badInputs())
      {
        SCOPED_TRACE(c.what);
        // Both readings are taken before the bad message is built and sent, so the text found and
        // the memory growth measured below belong to this case.
        const std::size_t logBefore = test_support::logOf(*viewer).size();
        const long rssBefore = test_support::residentKiB(viewer->pid());
        EXPECT_EQ(c.putResult, inport->put(cdrData(c.datum(segments))));

        // This is also the synchronisation point: put may return before the image is handled, so
        // the log and memory are read once a later frame is visible.
        ASSERT_TRUE(showsGoodFrame(++counter)) << "the next good frame was not shown";
        ASSERT_TRUE(viewer->running());
        EXPECT_EQ(RTC::ACTIVE_STATE, state());
        const std::string logged = test_support::logOf(*viewer).substr(logBefore);
        if (!c.logged.empty())
          {
            EXPECT_NE(std::string::npos, logged.find(c.logged)) << "log:\n" << logged;
          }
        // The case of 65535x65535 with 4 channels claims 17179344900 bytes, about 16 GiB, against
        // an allowance of 64 MiB.
        EXPECT_LT(test_support::residentKiB(viewer->pid()) - rssBefore, allocationAllowanceKiB);
      }
  }

  // The links of a segment's index of named objects, as the sender's
  // segment class lays them out.
  using SegmentManager = USM::ImageSegment::segment_manager;
  using IndexNodes = SegmentManager::named_index_t::node_traits;

  IndexNodes::node_ptr indexRootOf(USM::ImageSegment& segment)
  {
    // The end iterator of the index refers to the tree's header node, which holds no entry; its
    // parent link is the root. In a segment with data_idx0 alone, that entry is the root.
    return IndexNodes::get_parent(segment.get_segment_manager()->named_end().base().pointed_node());
  }

  // A sound segment of TestSegments, opened again to be tampered with.
  template <class Tamper>
  std::string tampered(TestSegments& segments, const std::string& what, const cv::Mat& picture,
                       Tamper tamper)
  {
    // managed() has closed its own mapping, so the segment is opened a second time. The change is
    // made in the shared object itself and stays there after this mapping is closed on return.
    const std::string name = segments.managed(what, goodBytes, picture);
    USM::ImageSegment segment(bip::open_only, name.c_str());
    tamper(segment);
    return name;
  }

  void resize(const std::string& segment, off_t bytes)
  {
    // shm_open wants a leading slash, which the names used elsewhere in this test do not have.
    // Shrinking discards the content past the new end, and growing again yields zeros there,
    // without taking memory for them until they are written.
    const int fd = ::shm_open(("/" + segment).c_str(), O_RDWR, 0);
    ASSERT_NE(-1, fd);
    EXPECT_EQ(0, ::ftruncate(fd, bytes));
    ::close(fd);
  }

  // The distinct shared-memory objects whose names start with prefix that
  // the process has mapped.
  std::size_t segmentsMappedBy(pid_t pid, const std::string& prefix)
  {
    // One object can fill several lines of the map, so the names are collected in a set. An
    // unreadable map gives 0, so a result of 0 means something only while the process is known to
    // run.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    for (std::string line; std::getline(maps, line);)
      {
        const std::size_t at = line.find("/dev/shm/" + prefix);
        if (at != std::string::npos)
          names.insert(line.substr(at));
      }
    return names.size();
  }

  // shown set to false means the picture is not demanded, not that it is forbidden: the loop then
  // checks that put returns PORT_OK, and that the next sound image appears.
  struct HostileSegment
  {
    const char* what;
    // Builds the object and returns the name the message carries; picture
    // is what a sound object of it holds.
    std::function<std::string(TestSegments&, const cv::Mat& picture)> plant;
    // The viewer must show the object's picture: it is sound for a reader.
    bool shown;
    // Text the viewer's log gains; empty where it is not checked.
    std::string logged;
    // Done to the object, until told to stop, while messages naming it
    // arrive at 200 per second for two seconds; empty for none.
    std::function<void(const std::string& segment, const std::atomic<bool>& stop)> meanwhile;
  };

  std::vector<HostileSegment> hostileSegments()
  {
    const std::string notRegular = "is not a regular shared-memory object";
    return {
      {"a FIFO any user may open",
       [](TestSegments& s, const cv::Mat&) {
         // Opening a FIFO for reading normally blocks until someone opens it for writing, and no
         // one does here, so a viewer that just opened the name would hang.
         const std::string name = s.name("fifo");
         EXPECT_EQ(0, ::mkfifo(TestSegments::pathOf(name).c_str(), 0666));
         return name;
       },
       false, notRegular + " (a FIFO)", nullptr},
      {"a directory",
       [](TestSegments& s, const cv::Mat&) {
         const std::string name = s.name("dir");
         EXPECT_EQ(0, ::mkdir(TestSegments::pathOf(name).c_str(), 0777));
         return name;
       },
       false, notRegular + " (a directory)", nullptr},
      {"a symbolic link to a sound segment",
       [](TestSegments& s, const cv::Mat& picture) {
         // The target is a sound segment with the right picture, so the link itself is the sole
         // ground for refusing it.
         const std::string target = s.managed("target", goodBytes, picture);
         const std::string name = s.name("link");
         EXPECT_EQ(
           0, ::symlink(TestSegments::pathOf(target).c_str(), TestSegments::pathOf(name).c_str()));
         return name;
       },
       false, notRegular + " (a symbolic link)", nullptr},
      {"a segment whose lock a killed sender held",
       [](TestSegments& s, const cv::Mat& picture) {
         const std::string name = s.managed("locked", goodBytes, picture);
         const pid_t child = ::fork();
         if (child == 0)
           {
             // The child opens the segment through its own mapping and is killed inside
             // atomic_func, which runs its argument with the segment's lock held. The lock thus
             // stays taken with no owner left to release it. _exit is reached only if the signal
             // did not kill the child, and the WIFSIGNALED check then fails.
             USM::ImageSegment segment(bip::open_only, name.c_str());
             auto dieHoldingTheLock = [] { ::raise(SIGKILL); };
             segment.atomic_func(dieHoldingTheLock);
             ::_exit(0);
           }
         int status = 0;
         // Waiting for the child makes sure the lock is held before the name is used. As the case
         // expects the picture to be shown, the viewer has to read without acquiring that lock.
         EXPECT_EQ(child, ::waitpid(child, &status, 0));
         EXPECT_TRUE(WIFSIGNALED(status));
         return name;
       },
       true, "", nullptr},
      {"an index link pointing outside the segment",
       [](TestSegments& s, const cv::Mat& picture) {
         return tampered(s, "far", picture, [](USM::ImageSegment& segment) {
           auto header = segment.get_segment_manager()->named_end().base().pointed_node();
           // The links are offsets relative to their own position. This one, the link to the root,
           // now points 1 TiB ahead, while the segment is 295936 bytes long.
           header->parent_.priv_offset() = std::ptrdiff_t(1) << 40;
         });
       },
       false, "is damaged", nullptr},
      {"an index that loops",
       [](TestSegments& s, const cv::Mat& picture) {
         return tampered(s, "loop", picture, [](USM::ImageSegment& segment) {
           // Three entries: the middle one, data_idx1, is the root, so the
           // walk to data_idx0 meets the loop.
           segment.construct<unsigned char>("data_idx1")[16](0);
           segment.construct<unsigned char>("data_idx2")[16](0);
           // The root is looked up after both insertions, because adding entries can rebalance the
           // tree and change it.
           IndexNodes::node_ptr root = indexRootOf(segment);
           // data_idx0 sorts before data_idx1, so the search for it goes left from the root and
           // arrives at the root again. The right link is bent the same way for searches in that
           // direction.
           IndexNodes::set_left(root, root);
           IndexNodes::set_right(root, root);
         });
       },
       false, "loops or is too deep", nullptr},
      {"a segment its owner keeps shrinking and regrowing",
       [](TestSegments& s, const cv::Mat& picture) {
         return s.managed("shrinking", goodBytes, picture);
       },
       false, "",
       [](const std::string& segment, const std::atomic<bool>& stop) {
         // This is the size managed() gave the segment, 295936 bytes. Each round cuts it to 65536,
         // which is less than the pixel object alone; a process that touches a mapped page beyond
         // the end gets SIGBUS. A round ends with the full size, so that is what remains after the
         // stop.
         const off_t full = static_cast<off_t>(goodBytes + 64 * 1024);
         while (!stop)
           {
             resize(segment, 64 * 1024);
             std::this_thread::sleep_for(std::chrono::microseconds(500));
             resize(segment, full);
             std::this_thread::sleep_for(std::chrono::microseconds(500));
           }
       }},
      {"a sound segment made a terabyte long",
       [](TestSegments& s, const cv::Mat& picture) {
         const std::string name = s.managed("huge", goodBytes, picture);
         // The content is intact, but the object is now far longer than the size recorded in the
         // segment. The added part is a hole that takes up no memory.
         resize(name, off_t(1) << 40);
         return name;
       },
       false, "is not an intact managed segment", nullptr},
      {"a sparse terabyte no one initialises",
       [](TestSegments& s, const cv::Mat&) {
         const std::string name = s.name("sparse");
         bip::shared_memory_object object(bip::create_only, name.c_str(), bip::read_write);
         // The object reads as zeros throughout, so its state word says that initialisation has
         // not begun, and no one will begin it. A reader must give up instead of waiting.
         object.truncate(bip::offset_t(1) << 40);
         return name;
       },
       false, "is still being initialised by its creator", nullptr},
      {"a segment of another user that others may read",
       [](TestSegments& s, const cv::Mat& picture) {
         const std::string name = s.managed("others", goodBytes, picture);
         const std::string path = TestSegments::pathOf(name);
         // Giving a file to another user needs root. Without it the object keeps its owner, and
         // the case covers just the mode 0644.
         if (::geteuid() == 0)
           {
             EXPECT_EQ(0, ::chown(path.c_str(), 65534, 65534)); // nobody's
           }
         EXPECT_EQ(0, ::chmod(path.c_str(), 0644));
         return name;
       },
       true, "", nullptr},
    };
  }

  TEST_F(RawViewer, NoHostileSegmentStallsOrEndsTheViewer)
  {
    TestSegments segments;
    std::uint32_t counter = 5000;
    ASSERT_TRUE(showsGoodFrame(counter)) << "no good frame shown at all\n"
                                         << test_support::logOf(*viewer);

    for (const HostileSegment& c : hostileSegments())
      {
        SCOPED_TRACE(c.what);
        const std::size_t logBefore = test_support::logOf(*viewer).size();
        const cv::Mat picture =
          imgsend::renderTestPattern(++counter, goodSize.width, goodSize.height);
        const std::string hostile = c.plant(segments, picture);
        const OpenRTM::CdrData message =
          cdrData(marshal(sharedImage(hostile, 0, static_cast<long>(goodBytes))));
        if (c.meanwhile)
          {
            std::atomic<bool> stop(false);
            std::thread tamper([&] { c.meanwhile(hostile, stop); });
            for (int i = 0; i < 400; ++i)
              {
                inport->put(message);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
            stop = true;
            tamper.join();
          }
        if (c.shown)
          EXPECT_TRUE(showsSharedFrame(hostile, counter)) << "its picture was not shown";
        else
          EXPECT_EQ(OpenRTM::PORT_OK, inport->put(message));

        // The next sound shared image is shown, and the viewer is active.
        const cv::Mat next = imgsend::renderTestPattern(++counter, goodSize.width, goodSize.height);
        ASSERT_TRUE(showsSharedFrame(
          segments.managed("good" + std::to_string(counter), goodBytes, next), counter))
          << "the next good frame was not shown\n"
          << test_support::logOf(*viewer).substr(logBefore);
        ASSERT_TRUE(viewer->running());
        EXPECT_EQ(RTC::ACTIVE_STATE, state());
        if (!c.logged.empty())
          {
            const std::string logged = test_support::logOf(*viewer).substr(logBefore);
            EXPECT_NE(std::string::npos, logged.find(c.logged)) << "log:\n" << logged;
          }
      }

    // Of the many segments read, only a few stay mapped, and none once the
    // viewer is deactivated.
    EXPECT_LE(segmentsMappedBy(viewer->pid(), segments.prefix()), 4u);
    ASSERT_EQ(RTC::RTC_OK, context->deactivate_component(component.in()));
    ASSERT_TRUE(
      test_support::eventuallyFrom({viewer.get()}, [&] { return state() == RTC::INACTIVE_STATE; }));
    EXPECT_EQ(0u, segmentsMappedBy(viewer->pid(), segments.prefix()));

    ASSERT_TRUE(viewer->signal(SIGTERM));
    EXPECT_EQ(0, viewer->waitExit(std::chrono::seconds(10))) << "the viewer did not end on SIGTERM";
  }
} // namespace
