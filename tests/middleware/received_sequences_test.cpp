// The sequences a push connection receives its data into, and their reuse.
#include "detail/ReceivedSequences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using RTC::detail::ReceivedSequences;

namespace
{
  // Checks the reuse of CdrData sequences and the release of their memory. take() hands out a
  // shared pointer; when its last owner lets go, the sequence returns to the pool with its storage
  // and counts in idle(), unless maxIdle are already there or the pool is gone. The last test
  // covers releasePages, using mincore to see which pages of a sequence stay resident.
  const CORBA::ULong frameOctets = 1 << 20;

  TEST(ReceivedSequences, AReleasedSequenceLendsItsStorageToTheNextPut)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::shared_ptr<OpenRTM::CdrData> first = pool->take();
    first->length(frameOctets);
    const CORBA::Octet* storage = first->get_buffer();
    first.reset();
    ASSERT_EQ(pool->idle(), 1u);

    std::shared_ptr<OpenRTM::CdrData> next = pool->take();
    // The same length fits the storage already there, so an unchanged address proves that nothing
    // was reallocated.
    next->length(frameOctets);
    EXPECT_EQ(next->get_buffer(), storage);
    EXPECT_EQ(pool->idle(), 0u);
  }

  TEST(ReceivedSequences, ASequenceStillHeldIsNeverHandedOut)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::shared_ptr<OpenRTM::CdrData> inBuffer = pool->take();
    std::shared_ptr<const OpenRTM::CdrData> reader = inBuffer;
    inBuffer.reset();
    EXPECT_EQ(pool->idle(), 0u) << "a reader still holds it";
    EXPECT_NE(pool->take().get(), reader.get());
  }

  TEST(ReceivedSequences, KeepsAFewAndFreesTheRest)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::vector<std::shared_ptr<OpenRTM::CdrData>> held;
    // All are held at once, so none can be reused and clear() releases three more than the pool
    // may keep.
    for (std::size_t i = 0; i < ReceivedSequences::maxIdle + 3; ++i)
      held.push_back(pool->take());
    held.clear();
    EXPECT_EQ(pool->idle(), ReceivedSequences::maxIdle);
  }

  TEST(ReceivedSequences, ASequenceOutlivingItsConnectionIsFreed)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::shared_ptr<OpenRTM::CdrData> datum = pool->take();
    datum->length(frameOctets);
    pool.reset();
    // The leak checker of the sanitizer builds sees it if it is not.
    datum.reset();
  }

  // The pages wholly inside [begin, begin + size) that are resident.
  std::size_t residentPages(const CORBA::Octet* begin, std::size_t size)
  {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // mincore needs a page-aligned start, and partial pages may hold other data, so the start
    // rounds up and the end down. With 4096-octet pages, 8192 octets from 0x1010 give 0x2000 to
    // 0x3000, one page.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + size) / page * page;
    std::vector<unsigned char> resident((last - first) / page);
    if (resident.empty() ||
        ::mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0)
      return 0;
    std::size_t count = 0;
    // Only the lowest bit of each mincore entry tells residency.
    for (unsigned char r : resident)
      count += r & 1;
    return count;
  }

  TEST(ReceivedSequences, TheStorageOfALargeSequenceLeavesMemoryAndASmallOneIsKept)
  {
    struct Case
    {
      CORBA::ULong octets;
      bool released;
    };
    const Case cases[] = {
      {64 * 1024, false}, {ReceivedSequences::releasedOctets, true}, {6 * 1024 * 1024 + 123, true}};
    for (const Case& c : cases)
      {
        SCOPED_TRACE(std::to_string(c.octets) + " octets");
        OpenRTM::CdrData data;
        data.length(c.octets);
        // Writing makes the pages resident. The check after it matters because residentPages also
        // returns 0 on failure, which would pass for released memory.
        std::memset(data.get_buffer(), 0x5a, c.octets);
        ASSERT_GT(residentPages(data.get_buffer(), c.octets), 0u);
        RTC::detail::releasePages(data);
        const CORBA::Octet* octets = data.get_buffer();
        EXPECT_EQ(c.octets, data.length());
        if (c.released)
          {
            EXPECT_EQ(0u, residentPages(octets, c.octets));
          }
        else
          {
            EXPECT_EQ(0x5a, octets[c.octets / 2]);
          }
      }
  }
} // namespace
