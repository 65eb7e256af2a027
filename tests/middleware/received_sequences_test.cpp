// The sequences a push connection receives its data into, and their reuse.
#include "detail/ReceivedSequences.h"

#include <gtest/gtest.h>

#include <vector>

using RTC::detail::ReceivedSequences;

namespace
{
  // 1 << 20 is 1048576 octets.
  const CORBA::ULong frameOctets = 1 << 20;

  TEST(ReceivedSequences, AReleasedSequenceLendsItsStorageToTheNextPut)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::shared_ptr<OpenRTM::CdrData> first = pool->take();
    first->length(frameOctets);
    // Kept only to compare addresses later; it is not read through once the sequence is released.
    const CORBA::Octet* storage = first->get_buffer();
    // Dropping the last owner puts the sequence back in the pool, so idle() goes from 0 to 1.
    first.reset();
    ASSERT_EQ(pool->idle(), 1u);

    std::shared_ptr<OpenRTM::CdrData> next = pool->take();
    // The same length as before fits the storage already there. A longer one could reallocate, and
    // the address check below would then fail.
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
    // The reader keeps its sequence alive here, so a freshly allocated one cannot have the same
    // address by chance.
    EXPECT_NE(pool->take().get(), reader.get());
  }

  TEST(ReceivedSequences, KeepsAFewAndFreesTheRest)
  {
    auto pool = std::make_shared<ReceivedSequences>();
    std::vector<std::shared_ptr<OpenRTM::CdrData>> held;
    // All of them are held at once, so no take() can be served by an earlier release. Clearing the
    // vector then releases maxIdle + 3, of which maxIdle stay and 3 are freed.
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
    // The pool goes first, so releasing the datum afterwards must work without a pool to return
    // to.
    pool.reset();
    // The leak checker of the sanitizer builds sees it if it is not.
    datum.reset();
  }
} // namespace
