// Reading shared-memory segments as untrusted memory: the index lookup
// against Boost's own, damaged and hostile objects, the kept mappings, the
// guard against an object that shrinks, and the quieting of repeated
// faults.
#include "support/TestObjects.h"
#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"
#include "detail/MappedReadGuard.h"
#include "image_port/RepeatedFaults.h"
#include "detail/SegmentLookup.h"
#include "detail/SegmentMappings.h"

#include "image/support/SenderSegment.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bip = boost::interprocess;
using image_test::mappingsOf;
using image_test::matHolds;
using image_test::patternBytes;
using image_test::SenderSegment;

namespace
{
  using Manager = USM::ImageSegment::segment_manager;
  using NodeTraits = Manager::named_index_t::node_traits;
  using NodePtr = NodeTraits::node_ptr;

  // The segment's mapping as the reader sees it: from its first byte.
  const unsigned char* baseOf(USM::ImageSegment& segment)
  {
    return static_cast<const unsigned char*>(segment.get_address());
  }

  USM::detail::ObjectLookup lookUp(USM::ImageSegment& segment, const std::string& name)
  {
    return USM::detail::findObject(baseOf(segment), segment.get_size(), name.data(), name.size());
  }

  // The named index's end iterator points at the tree's header node, whose parent link is the
  // root. The node returned lies inside the segment, so the damage cases can write through it.
  NodePtr rootOf(USM::ImageSegment& segment)
  {
    return NodeTraits::get_parent(segment.get_segment_manager()->named_end().base().pointed_node());
  }

  // Names a sender might use, of several lengths, so the index tree has
  // depth and the length-first order matters.
  std::vector<std::string> objectNames()
  {
    std::vector<std::string> names = {"a", "zz", "data_idx-1", "data_idx2147483647", "pixels"};
    for (int i = 0; i < 40; ++i)
      names.push_back(USM::dataObjectName(i));
    return names;
  }

  // A segment holding an object of each of objectNames() (sizes vary), an
  // array of int, a unique and an anonymous allocation.
  void fillSegment(SenderSegment& sender)
  {
    std::size_t bytes = 16;
    for (const std::string& name : objectNames())
      {
        sender.segment().construct<unsigned char>(name.c_str())[bytes](0x11);
        // Starting from 16 this gives 49, 148, 445, 1336, 4009, 3842 and so on. The + 1 keeps the
        // sizes within 1 to 4093, so no object is empty.
        bytes = bytes * 3 % 4093 + 1;
      }
    sender.segment().construct<int>("ints")[10](7);
    // Neither this nor the anonymous block enters the index of named objects, yet both take up
    // room in the same segment.
    sender.segment().construct<double>(bip::unique_instance)[3](1.0);
    sender.segment().construct<char>(bip::anonymous_instance)[100](0);
  }

  // Boost's own find() is the reference: its answer decides whether a name counts as missing or
  // found, so the names below need no expected results of their own.
  TEST(SegmentLookup, FindsExactlyWhatBoostFinds)
  {
    SenderSegment sender(4 << 20);
    fillSegment(sender);
    std::vector<std::string> names = objectNames();
    // Near misses: a bare prefix, a second spelling of index 0, the first index past the last one
    // filled (39), and names as long as "a" that sort after it.
    for (const char* absent : {"", "data_idx", "data_idx00", "data_idx40", "b", "ints2", "z"})
      names.push_back(absent);
    // Constructed as ten ints but looked up as unsigned char, so with a four-byte int both sides
    // must count 40 bytes, not 10 elements.
    names.push_back("ints");
    for (const std::string& name : names)
      {
        SCOPED_TRACE("'" + name + "'");
        const std::pair<unsigned char*, std::size_t> boost =
          sender.segment().find<unsigned char>(name.c_str());
        const USM::detail::ObjectLookup ours = lookUp(sender.segment(), name);
        if (boost.first == nullptr)
          {
            EXPECT_EQ(USM::detail::ObjectLookup::Outcome::Missing, ours.outcome);
            continue;
          }
        ASSERT_EQ(USM::detail::ObjectLookup::Outcome::Found, ours.outcome);
        EXPECT_EQ(boost.first, baseOf(sender.segment()) + ours.offset);
        EXPECT_EQ(boost.second, ours.count);
      }
  }

  struct IndexDamage
  {
    const char* what;
    std::function<void(USM::ImageSegment&)> apply;
  };

  void PrintTo(const IndexDamage& c, std::ostream* os)
  {
    *os << c.what;
  }

  const IndexDamage indexDamages[] = {
    {"root link far outside the segment",
     [](USM::ImageSegment& s) {
       auto header = s.get_segment_manager()->named_end().base().pointed_node();
       // Boost's offset_ptr stores the distance from its own address, so this aims about 1 TiB
       // past the header node, in a segment of 4 MiB.
       header->parent_.priv_offset() = std::ptrdiff_t(1) << 40;
     }},
    {"root link before the segment",
     [](USM::ImageSegment& s) {
       auto header = s.get_segment_manager()->named_end().base().pointed_node();
       // The index header sits near the start of the segment, so 1 MiB back from it lies before
       // the first byte.
       header->parent_.priv_offset() = -(std::ptrdiff_t(1) << 20);
     }},
    {"left link out of the segment",
     [](USM::ImageSegment& s) { rootOf(s)->left_.priv_offset() = std::ptrdiff_t(1) << 35; }},
    {"right link misaligned", [](USM::ImageSegment& s) { rootOf(s)->right_.priv_offset() += 4; }},
    {"links that loop back to the root",
     [](USM::ImageSegment& s) {
       // With the root as both of its own children, a walk that leaves it by either side arrives
       // at it again. Neither link is out of range, so the lookup has to bound its steps to end.
       NodePtr root = rootOf(s);
       NodeTraits::set_left(root, root);
       NodeTraits::set_right(root, root);
     }},
    {"an entry whose value runs past the end",
     [](USM::ImageSegment& s) {
       using Index = Manager::named_index_t;
       auto* entry = &*Index::value_traits::to_value_ptr(rootOf(s));
       // The tree's links stay intact here, so the entry's own header has to be checked as well: 2
       // to the power of 60 bytes cannot fit in 4 MiB.
       entry->get_block_header()->m_value_bytes = std::size_t(1) << 60;
     }},
    {"an entry with an alignment Boost never writes",
     [](USM::ImageSegment& s) {
       using Index = Manager::named_index_t;
       auto* entry = &*Index::value_traits::to_value_ptr(rootOf(s));
       entry->get_block_header()->m_value_alignment = 3;
     }},
  };

  class DamagedIndex : public ::testing::TestWithParam<IndexDamage>
  {
  };

  // After any one damage, no lookup reads outside the segment or loops,
  // every name that is still found is where Boost had put it, and the
  // damage is reported for the names whose walk meets it.
  TEST_P(DamagedIndex, IsReportedAndNeverFollowedOutOfTheSegment)
  {
    SenderSegment sender(4 << 20);
    fillSegment(sender);
    // Taken before the damage, because Boost's find() follows the links unchecked and cannot be
    // asked afterwards.
    std::map<std::string, const unsigned char*> placed;
    for (const std::string& name : objectNames())
      placed[name] = sender.segment().find<unsigned char>(name.c_str()).first;

    GetParam().apply(sender.segment());

    int damaged = 0;
    for (const std::string& name : objectNames())
      {
        const USM::detail::ObjectLookup ours = lookUp(sender.segment(), name);
        if (ours.outcome == USM::detail::ObjectLookup::Outcome::Damaged)
          ++damaged;
        else if (ours.outcome == USM::detail::ObjectLookup::Outcome::Found)
          {
            EXPECT_EQ(placed[name], baseOf(sender.segment()) + ours.offset) << name;
          }
      }
    // One report is enough: a damaged left link, for example, is not met by names that sort after
    // the root, and those can still be found. A name reported Missing is neither counted nor
    // refused here.
    EXPECT_GT(damaged, 0);
  }

  INSTANTIATE_TEST_SUITE_P(Links, DamagedIndex, ::testing::ValuesIn(indexDamages));

  // A shared-memory object made by hand: `bytes` long, its first word set.
  class RawObject
  {
  public:
    RawObject(std::size_t bytes, std::uint32_t firstWord)
      : m_name(testObjectName("shared_segment_test_raw"))
    {
      // An earlier run that died may have left the name behind, and create_only would then throw.
      bip::shared_memory_object::remove(m_name.c_str());
      bip::shared_memory_object object(bip::create_only, m_name.c_str(), bip::read_write);
      object.truncate(static_cast<bip::offset_t>(bytes));
      if (bytes >= sizeof firstWord)
        {
          bip::mapped_region region(object, bip::read_write);
          std::memcpy(region.get_address(), &firstWord, sizeof firstWord);
        }
    }
    ~RawObject() { bip::shared_memory_object::remove(m_name.c_str()); }
    const std::string& name() const { return m_name; }

  private:
    std::string m_name;
  };

  // Uses a mapping store of capacity 1 that lives for this call alone, so nothing mapped earlier
  // can affect the answer. The segment is a reference obtained from that store, so its state is
  // worked out while the store still exists.
  USM::detail::SegmentStateResult stateOfObject(const std::string& name)
  {
    USM::detail::SegmentMappings mappings(1);
    const USM::detail::MappedSegment& segment = mappings.open(name);
    return USM::detail::segmentStateOf(segment.base, segment.size);
  }

  // The state word and the size claim as Boost writes them.
  TEST(SegmentState, TellsInitialisedUnfinishedFailedAndForeignObjectsApart)
  {
    using USM::detail::SegmentState;
    SenderSegment initialised;
    EXPECT_EQ(SegmentState::Initialised, stateOfObject(initialised.name()).state);

    const struct
    {
      std::size_t bytes;
      std::uint32_t word;
      SegmentState state;
    } raws[] = {
      {0, 0, SegmentState::Initialising},     // created, not sized yet
      {65536, 0, SegmentState::Initialising}, // sized, state word 0
      {65536, 1, SegmentState::Initialising}, // being initialised
      {65536, 3, SegmentState::MarkedFailed}, {65536, 0xDEADBEEF, SegmentState::NotManaged},
      {8, 2, SegmentState::NotManaged},       // too small for the header
      {65536, 2, SegmentState::SizeMismatch}, // initialised word, no header
    };
    for (const auto& raw : raws)
      {
        SCOPED_TRACE(std::to_string(raw.bytes) + " bytes, word " + std::to_string(raw.word));
        // The rows all use the same object name; the destructor at the end of each pass frees it
        // for the next row.
        RawObject object(raw.bytes, raw.word);
        EXPECT_EQ(raw.state, stateOfObject(object.name()).state);
      }
  }

  // Cutting the object from 1048576 to 65536 bytes leaves the header at its start intact. The
  // state word still says initialised, so it is the size claim that gives the loss away.
  TEST(SegmentState, ASegmentCutShortDoesNotMatchItsOwnHeader)
  {
    SenderSegment sender(1 << 20);
    {
      bip::shared_memory_object object(bip::open_only, sender.name().c_str(), bip::read_write);
      object.truncate(65536);
    }
    const USM::detail::SegmentStateResult state = stateOfObject(sender.name());
    EXPECT_EQ(USM::detail::SegmentState::SizeMismatch, state.state);
    EXPECT_EQ(std::uint64_t(1) << 20, state.claimedSize);
  }

  // m{} zeroes the fields not set here. The type is single-channel 8-bit, so length is one byte
  // per pixel: 8 by 8 gives 64, which matches an object made from patternBytes(64).
  USM::ImageMessage sharedMessage(const std::string& segment, int index, int width, int height)
  {
    USM::ImageMessage m{};
    m.isShared = true;
    m.segmentName = segment;
    m.memoryIndex = index;
    m.length = width * height;
    m.width = static_cast<unsigned>(width);
    m.height = static_cast<unsigned>(height);
    m.matType = CV_8UC1;
    return m;
  }

  unsigned char* objectOf(SenderSegment& sender, int index)
  {
    return sender.segment().find<unsigned char>(USM::dataObjectName(index).c_str()).first;
  }

  TEST(KeptMapping, IsReusedForTheSameObjectAndShowsWhatItHoldsNow)
  {
    SenderSegment sender;
    sender.putObject(0, patternBytes(64, 1));
    // Sender and reader share this process, so the sender's mapping is already in the count.
    // Taking it before the first read lets the test see the one the reader adds.
    const int senderMappings = mappingsOf(sender.name());
    USM::ImageReader reader;
    cv::Mat mat;
    ASSERT_EQ(USM::ImageCopy::Copied,
              reader.read(sharedMessage(sender.name(), 0, 8, 8), mat).outcome);
    EXPECT_TRUE(matHolds(mat, patternBytes(64, 1)));
    EXPECT_EQ(senderMappings + 1, mappingsOf(sender.name()));

    const auto changed = patternBytes(64, 5);
    // Written through the sender's mapping of the same memory. Seeds 1 and 5 differ by 28 in every
    // byte, so pixels left over from the first read could not pass.
    std::copy(changed.begin(), changed.end(), objectOf(sender, 0));
    ASSERT_EQ(USM::ImageCopy::Copied,
              reader.read(sharedMessage(sender.name(), 0, 8, 8), mat).outcome);
    EXPECT_TRUE(matHolds(mat, changed));
    EXPECT_EQ(senderMappings + 1, mappingsOf(sender.name())) << "the mapping was not kept";
  }

  TEST(KeptMapping, AReplacedObjectIsMappedAfreshAndTheOldMappingReleased)
  {
    std::unique_ptr<SenderSegment> sender(new SenderSegment);
    sender->putObject(0, patternBytes(64, 1));
    const std::string name = sender->name();
    USM::ImageReader reader;
    cv::Mat mat;
    ASSERT_EQ(USM::ImageCopy::Copied, reader.read(sharedMessage(name, 0, 8, 8), mat).outcome);

    // Removed and created again under the same name, by the same sender.
    sender.reset();
    // Same name and same 1 MiB size as before, so neither tells the new object from the old one;
    // the reader has to notice that a different object is behind the name.
    USM::ImageSegment again(bip::create_only, name.c_str(), 1 << 20);
    const auto other = patternBytes(64, 9);
    std::copy(other.begin(), other.end(), again.construct<unsigned char>("data_idx0")[64](0));
    ASSERT_EQ(USM::ImageCopy::Copied, reader.read(sharedMessage(name, 0, 8, 8), mat).outcome);
    EXPECT_TRUE(matHolds(mat, other));
    // An old mapping still held would make 3, since the kernel goes on listing a mapping whose
    // object was removed.
    EXPECT_EQ(2, mappingsOf(name)) << "the sender's and the reader's new one";
    // A plain ImageSegment leaves its name in place when destroyed, unlike SenderSegment.
    bip::shared_memory_object::remove(name.c_str());
  }

  TEST(KeptMapping, AGrownSegmentIsMappedAfreshWithItsNewObjects)
  {
    const std::string name = testObjectName("shared_segment_test_grown");
    bip::shared_memory_object::remove(name.c_str());
    {
      // The block closes the sender's mapping, so the segment is grown without it and the final
      // count sees the reader's alone.
      USM::ImageSegment segment(bip::create_only, name.c_str(), 65536);
      segment.construct<unsigned char>("data_idx0")[16](1);
    }
    USM::ImageReader reader;
    cv::Mat mat;
    ASSERT_EQ(USM::ImageCopy::Copied, reader.read(sharedMessage(name, 0, 4, 4), mat).outcome);

    // The second argument is the size to add, not the new total: 65536 + 1048576 gives 1114112
    // bytes.
    ASSERT_TRUE(USM::ImageSegment::grow(name.c_str(), 1 << 20));
    {
      USM::ImageSegment segment(bip::open_only, name.c_str());
      // These 262144 bytes are more than the whole segment had before, so the object reaches past
      // the end of the reader's first mapping.
      segment.construct<unsigned char>("data_idx1")[512 * 512](3);
    }
    ASSERT_EQ(USM::ImageCopy::Copied, reader.read(sharedMessage(name, 1, 512, 512), mat).outcome);
    EXPECT_EQ(0, cv::countNonZero(mat != 3));
    EXPECT_EQ(1, mappingsOf(name));
    bip::shared_memory_object::remove(name.c_str());
  }

  TEST(KeptMapping, ARemovedSegmentGivesTheMissingSegmentErrorAndIsUnmapped)
  {
    std::unique_ptr<SenderSegment> sender(new SenderSegment);
    sender->putObject(0, patternBytes(16));
    const std::string name = sender->name();
    USM::ImageReader reader;
    cv::Mat mat;
    ASSERT_EQ(USM::ImageCopy::Copied, reader.read(sharedMessage(name, 0, 4, 4), mat).outcome);
    sender.reset();
    EXPECT_EQ(1, mappingsOf(name)) << "kept until the name is read again";
    try
      {
        reader.read(sharedMessage(name, 0, 4, 4), mat);
        ADD_FAILURE() << "a removed segment was read";
      }
    catch (const bip::interprocess_exception& error)
      {
        EXPECT_EQ(bip::not_found_error, error.get_error_code()) << error.what();
      }
    // The failed read is what lets go of the old mapping: the count was still 1 just before it.
    EXPECT_EQ(0, mappingsOf(name));
  }

  TEST(KeptMapping, OnlyAFewAreKeptAndIdleOnesAreReleased)
  {
    std::vector<std::unique_ptr<SenderSegment>> senders;
    USM::detail::SegmentMappings mappings(4);
    // Seven segments against a limit of 4: numbers 0 to 2 have to make way and 3 to 6 stay, each
    // then mapped once by its sender and once by the store.
    for (int i = 0; i < 7; ++i)
      {
        senders.emplace_back(new SenderSegment(65536));
        mappings.open(senders.back()->name());
        EXPECT_LE(mappings.mappedCount(), 4u);
      }
    // The most recently used are the ones kept.
    for (int i = 3; i < 7; ++i)
      EXPECT_EQ(2, mappingsOf(senders[static_cast<std::size_t>(i)]->name())) << i;
    // With a limit of zero every kept mapping counts as idle, so they are all released without
    // waiting.
    mappings.dropIdle(std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(0u, mappings.mappedCount());
    EXPECT_EQ(1, mappingsOf(senders.back()->name()));
  }

  // Hostile objects planted under a segment's name: each is refused at
  // once with its own words, and nothing blocks or is followed.
  TEST(HostileObject, IsRefusedWithoutBlockingOrFollowingIt)
  {
    // The target of the symbolic link below. It holds a readable image, so a reader that followed
    // the link would succeed and the test would notice.
    SenderSegment good;
    good.putObject(0, patternBytes(16));
    const std::string prefix = testObjectName("shared_segment_test_hostile") + "_";
    const struct
    {
      const char* what;
      std::function<void(const std::string& path)> plant;
      const char* refusal;
    } cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0666)); },
       "not a regular shared-memory object (a FIFO)"},
      {"directory", [](const std::string& path) { ASSERT_EQ(0, ::mkdir(path.c_str(), 0777)); },
       "not a regular shared-memory object (a directory)"},
      {"symlink",
       [&](const std::string& path) {
         ASSERT_EQ(0, ::symlink(("/dev/shm/" + good.name()).c_str(), path.c_str()));
       },
       "not a regular shared-memory object (a symbolic link)"},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.what);
        const std::string name = prefix + c.what;
        // Linux keeps shared-memory objects as files in /dev/shm, and going by path lets the test
        // plant things the shared-memory calls cannot create. A plain open of a FIFO for reading
        // would wait for a writer, and none comes here.
        const std::string path = "/dev/shm/" + name;
        c.plant(path);
        USM::ImageReader reader;
        cv::Mat mat;
        try
          {
            reader.read(sharedMessage(name, 0, 4, 4), mat);
            ADD_FAILURE() << "read";
          }
        catch (const bip::interprocess_exception& error)
          {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.refusal)) << error.what();
          }
        EXPECT_TRUE(mat.empty());
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
      }
    // Both name directories that already exist, so nothing is planted or removed; just the type of
    // the exception is checked.
    for (const char* outside : {".", ".."})
      {
        USM::ImageReader reader;
        cv::Mat mat;
        EXPECT_THROW(reader.read(sharedMessage(outside, 0, 4, 4), mat), bip::interprocess_exception)
          << outside;
      }
  }

  // A sender killed while it held its segment's lock: the reader does not
  // take that lock, so the image is read as if nothing had happened.
  TEST(HostileObject, ALockLeftHeldByADeadSenderDoesNotStallTheRead)
  {
    SenderSegment sender;
    sender.putObject(0, patternBytes(16, 4));
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0)
      {
        // The child opens a mapping of its own. The lock lives in the shared memory, so it stays
        // held after the child is gone.
        USM::ImageSegment segment(bip::open_only, sender.name().c_str());
        auto dieHoldingTheLock = [] { ::raise(SIGKILL); };
        // atomic_func() runs the function with the segment's lock held, and SIGKILL cannot be
        // caught, so no unlock runs on the way out.
        segment.atomic_func(dieHoldingTheLock);
        ::_exit(0);
      }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // An end by signal shows that the child died inside the function; had it come through,
    // _exit(0) would have given a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    USM::ImageReader reader;
    cv::Mat mat;
    ASSERT_EQ(USM::ImageCopy::Copied,
              reader.read(sharedMessage(sender.name(), 0, 4, 4), mat).outcome);
    EXPECT_TRUE(matHolds(mat, patternBytes(16, 4)));
  }

  // A region of `pages` pages of a shared-memory object of its own.
  class ShrinkableObject
  {
  public:
    explicit ShrinkableObject(std::size_t pages)
      : m_name("/" + testObjectName("shared_segment_test_shrink")),
        m_page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), m_size(pages * m_page)
    {
      m_fd = ::shm_open(m_name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
      EXPECT_EQ(0, ::ftruncate(m_fd, static_cast<off_t>(m_size)));
      m_base = static_cast<unsigned char*>(
        ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0));
      std::memset(m_base, 0x42, m_size);
    }
    ~ShrinkableObject()
    {
      ::munmap(m_base, m_size);
      ::close(m_fd);
      ::shm_unlink(m_name.c_str());
    }
    void shrinkTo(std::size_t pages)
    {
      // The mapping keeps its full length while the object loses pages. Touching a page past the
      // new end raises SIGBUS, which is what the guard tests provoke.
      EXPECT_EQ(0, ::ftruncate(m_fd, static_cast<off_t>(pages * m_page)));
    }
    unsigned char* base() const { return m_base; }
    std::size_t size() const { return m_size; }
    std::size_t page() const { return m_page; }

  private:
    std::string m_name;
    // Has to stay declared before m_size: members are initialised in this order, and m_size is
    // computed from it.
    std::size_t m_page;
    std::size_t m_size;
    int m_fd;
    unsigned char* m_base;
  };

  // The source is separate from the range given to guardedRead(), so a job can read all of that
  // range, part of it or somewhere else.
  struct CopyJob
  {
    unsigned char* target;
    const unsigned char* source;
    std::size_t bytes;
  };

  void copyJob(void* context)
  {
    auto* job = static_cast<CopyJob*>(context);
    std::memcpy(job->target, job->source, job->bytes);
  }

  TEST(MappedReadGuard, ACopyFromMemoryThatWentAwayFailsAndTheProcessGoesOn)
  {
    ShrinkableObject object(4);
    std::vector<unsigned char> target(object.size());
    CopyJob whole{target.data(), object.base(), object.size()};
    EXPECT_TRUE(USM::detail::guardedRead(object.base(), object.size(), copyJob, &whole));

    object.shrinkTo(1);
    EXPECT_FALSE(USM::detail::guardedRead(object.base(), object.size(), copyJob, &whole));
    // Again: the signal is not left blocked by the first interruption.
    EXPECT_FALSE(USM::detail::guardedRead(object.base(), object.size(), copyJob, &whole));
    CopyJob firstPage{target.data(), object.base(), object.page()};
    // The guarded range still covers four pages, three of them gone, yet this succeeds: what
    // counts is whether the read touches a missing page.
    EXPECT_TRUE(USM::detail::guardedRead(object.base(), object.size(), copyJob, &firstPage));
    EXPECT_EQ(0x42, target[0]);
  }

  TEST(MappedReadGuardDeathTest, AFaultOutsideTheGuardedRangeIsNotSwallowed)
  {
    ShrinkableObject object(2);
    object.shrinkTo(0);
    std::vector<unsigned char> target(object.size());
    // The guard is given this local array, while the job reads the emptied object. The faulting
    // address therefore lies outside the guarded range and the signal must still end the process.
    unsigned char guarded[16];
    CopyJob job{target.data(), object.base(), object.size()};
    EXPECT_DEATH(USM::detail::guardedRead(guarded, sizeof guarded, copyJob, &job), "");
  }

  TEST(RepeatedFaults, LogsAFaultOnceAMinuteWithTheCountOfItsRepeats)
  {
    using Clock = USM::RepeatedFaults::Clock;
    USM::RepeatedFaults faults;
    const Clock::time_point t0 = Clock::now();
    // Each text has its own minute and its own count. 'a' is logged at 0, held back at 1 and 59,
    // and logged at 61 with those 2 repeats; the count then starts over, so 62 gives 1. 'b' at 200
    // carries 0, having had no repeats since 2.
    const struct
    {
      const char* text;
      Clock::duration at;
      bool log;
      unsigned long unlogged;
    } steps[] = {
      {"segment 'a' missing", std::chrono::seconds(0), true, 0},
      {"segment 'a' missing", std::chrono::seconds(1), false, 1},
      {"segment 'b' missing", std::chrono::seconds(2), true, 0},
      {"segment 'a' missing", std::chrono::seconds(59), false, 2},
      {"segment 'a' missing", std::chrono::seconds(61), true, 2},
      {"segment 'a' missing", std::chrono::seconds(62), false, 1},
      {"segment 'b' missing", std::chrono::seconds(200), true, 0},
    };
    for (const auto& step : steps)
      {
        SCOPED_TRACE(
          std::string(step.text) + " at " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(step.at).count()));
        const auto verdict = faults.occurred(step.text, t0 + step.at);
        EXPECT_EQ(step.log, verdict.log);
        EXPECT_EQ(step.unlogged, verdict.unlogged);
      }
    EXPECT_EQ("x (repeated 2 times since it was last logged)",
              USM::RepeatedFaults::describe("x", {true, 2}));
    EXPECT_EQ("x", USM::RepeatedFaults::describe("x", {true, 0}));
  }

  TEST(RepeatedFaults, RemembersABoundedNumberOfFaults)
  {
    USM::RepeatedFaults faults;
    // One instant for all of them, so segment 0 is forgotten because of the number of faults, not
    // its age.
    const auto now = USM::RepeatedFaults::Clock::now();
    for (int i = 0; i < 1000; ++i)
      faults.occurred("segment " + std::to_string(i), now);
    // The oldest were forgotten, so the first is new again.
    EXPECT_TRUE(faults.occurred("segment 0", now).log);
    // Asking about segment 0 entered it again, which may have pushed out another old one; the
    // newest must still be known.
    EXPECT_FALSE(faults.occurred("segment 999", now).log);
  }
} // namespace
