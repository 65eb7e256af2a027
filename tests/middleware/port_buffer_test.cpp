// The InPort's buffer: one ring shared by all connections, with the
// overwrite / readback defaults and the "buffer.*" settings.
#include "port_test_fixture.h"

#include <rtm/RingBuffer.h>

#include <memory>

using namespace port_test;

namespace
{
  typedef RTC::RingBuffer<int> IntRing;
  typedef RTC::BufferStatus Status;

  // The keys are relative to the buffer's own node, such as "write.full_policy"; the connector
  // properties further down put "dataport.buffer." in front.
  coil::Properties settings(const StringEntries& entries)
  {
    coil::Properties prop;
    for (const auto& entry : entries)
      prop.setProperty(entry.first, entry.second);
    return prop;
  }

  std::vector<int> drain(IntRing& ring)
  {
    std::vector<int> values;
    int value = 0;
    // The check of readable() ends the loop. With readback, read() keeps answering BUFFER_OK on an
    // empty buffer and returns the newest value again and again.
    while (ring.readable() > 0 && ring.read(value) == Status::BUFFER_OK)
      values.push_back(value);
    return values;
  }

  // Ten values go into eight places, so 1 and 2 are lost and 3 to 10 remain.
  TEST(RingBuffer, OverwriteDropsTheOldestAndReadbackRepeatsTheNewest)
  {
    IntRing ring;
    EXPECT_EQ(8u, ring.length());
    int value = -1;
    // Readback needs a value to repeat, so before the first write even the default policy answers
    // BUFFER_EMPTY.
    EXPECT_EQ(Status::BUFFER_EMPTY, ring.read(value)) << "nothing written yet";
    for (int n = 1; n <= 10; ++n)
      EXPECT_EQ(Status::BUFFER_OK, ring.write(n));
    EXPECT_TRUE(ring.full());
    EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}), drain(ring));
    EXPECT_EQ(Status::BUFFER_OK, ring.read(value));
    EXPECT_EQ(10, value);
    EXPECT_EQ(0u, ring.readable()) << "readback consumes nothing";
  }

  // One configuration and the two answers expected of it; settings not listed keep their defaults.
  struct PolicyCase
  {
    const char* name;
    StringEntries config;
    Status::Enum writeWhenFull;
    Status::Enum readWhenEmpty;
  };

  // Google Test finds this by argument-dependent lookup, so it must stay in the namespace of the
  // type. Without it a failure would print the raw bytes of the struct.
  void PrintTo(const PolicyCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class RingBufferPolicy : public ::testing::TestWithParam<PolicyCase>
  {
  };

  TEST_P(RingBufferPolicy, FullAndEmptyAnswers)
  {
    IntRing ring;
    ring.init(settings(GetParam().config));
    int value = 0;
    // One value is written and read first, so that the empty buffer has something to repeat. On a
    // fresh buffer the readback cases would answer BUFFER_EMPTY.
    ring.write(1);
    ring.read(value);
    EXPECT_EQ(GetParam().readWhenEmpty, ring.read(value));
    // Filling up to full() works for any length, so a case may set its own.
    while (!ring.full())
      ring.write(2);
    EXPECT_EQ(GetParam().writeWhenFull, ring.write(3));
  }

  // The write policy is accepted in either case, but "DO_NOTHING" as an empty policy is not
  // recognised and leaves readback in force, hence BUFFER_OK. The invalid values likewise leave
  // the defaults. The blocking case waits 0.02 s for each of the two answers.
  INSTANTIATE_TEST_SUITE_P(
    Policies, RingBufferPolicy,
    ::testing::Values(
      PolicyCase{"Defaults", {}, Status::BUFFER_OK, Status::BUFFER_OK},
      PolicyCase{"DoNothing",
                 {{"write.full_policy", "DO_NOTHING"}, {"read.empty_policy", "do_nothing"}},
                 Status::BUFFER_FULL,
                 Status::BUFFER_EMPTY},
      PolicyCase{"Block",
                 {{"write.full_policy", "block"},
                  {"write.timeout", "0.02"},
                  {"read.empty_policy", "block"},
                  {"read.timeout", "0.02"}},
                 Status::TIMEOUT,
                 Status::TIMEOUT},
      PolicyCase{"EmptyPolicyIsCaseSensitive",
                 {{"length", "2"}, {"read.empty_policy", "DO_NOTHING"}},
                 Status::BUFFER_OK,
                 Status::BUFFER_OK},
      PolicyCase{"InvalidValuesAreIgnored",
                 {{"length", "0"}, {"write.full_policy", "sometimes"}, {"write.timeout", "-1"}},
                 Status::BUFFER_OK,
                 Status::BUFFER_OK}));

  TEST(RingBuffer, ABlockedReaderIsWokenByAWrite)
  {
    IntRing ring;
    // The timeout is far longer than the writer's delay, so BUFFER_OK means that the write ended
    // the wait.
    ring.init(settings({{"read.empty_policy", "block"}, {"read.timeout", "10"}}));
    std::thread writer([&] {
      // Gives the reader time to start waiting. Should the write come first all the same, the read
      // finds the value and the test still passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ring.write(5);
    });
    int value = 0;
    EXPECT_EQ(Status::BUFFER_OK, ring.read(value));
    EXPECT_EQ(5, value);
    // A thread must be joined before its object is destroyed, and the writer uses the ring, which
    // lives in this scope.
    writer.join();
  }

  TEST(RingBuffer, SettingTheLengthEmptiesTheBuffer)
  {
    IntRing ring;
    ring.write(1);
    // Setting the length discards the unread 1, and also the value that readback would repeat.
    ring.init(settings({{"length", "3"}}));
    EXPECT_EQ(3u, ring.length());
    EXPECT_TRUE(ring.empty());
    int value = 0;
    EXPECT_EQ(Status::BUFFER_EMPTY, ring.read(value)) << "the reset forgets the last datum";
    // A direct call reports length 0 as an error, whereas the same value in the properties is
    // passed over.
    EXPECT_EQ(Status::BUFFER_ERROR, ring.length(0));
  }

  // Only unread entries and the one handed out by readback stay in the
  // buffer; a long buffer costs nothing until it fills.
  TEST(RingBuffer, AnEntryReadOrDroppedIsReleased)
  {
    // With 4096 places and 4100 writes, entries 0 to 3 are overwritten and 4 to 4099 stay.
    RTC::RingBuffer<std::shared_ptr<int>> ring(4096);
    // Weak pointers watch the entries without keeping them alive.
    std::vector<std::weak_ptr<int>> written;
    for (int n = 0; n < 4100; ++n)
      {
        auto entry = std::make_shared<int>(n);
        written.push_back(entry);
        ring.write(entry);
      }
    EXPECT_TRUE(written[3].expired()) << "dropped by overwrite";
    EXPECT_FALSE(written[4].expired());
    std::shared_ptr<int> value;
    while (ring.readable() > 0)
      ring.read(value);
    // The variable still shares the last entry read; once it lets go, only the buffer can hold
    // one.
    value.reset();
    // Stops before 4099, the newest entry, which the buffer keeps for readback.
    for (int n = 0; n < 4099; ++n)
      ASSERT_TRUE(written[n].expired()) << n;
    ASSERT_EQ(Status::BUFFER_OK, ring.read(value));
    EXPECT_EQ(4099, *value) << "readback still has the newest entry";
  }

  class PortBuffer : public TimedLongPorts
  {
  protected:
    // Writes both ends of the range. The results are not checked here; a test that expects a
    // refusal calls write() itself.
    void writeValues(CORBA::Long first, CORBA::Long last)
    {
      for (CORBA::Long n = first; n <= last; ++n)
        {
          outValue = timedLong(0, 0, n);
          out->write();
        }
    }

    std::vector<CORBA::Long> readAllNew()
    {
      std::vector<CORBA::Long> values;
      // isNew() has to come first: with readback, read() alone would stay true and the loop would
      // not end.
      while (in->isNew() && in->read())
        values.push_back(inValue.data);
      return values;
    }
  };

  TEST_F(PortBuffer, OverflowDropsTheOldestAndAnEmptyBufferReadsBack)
  {
    connectDefault();
    EXPECT_FALSE(in->read()) << "nothing arrived yet";
    writeValues(1, 10);
    EXPECT_EQ((std::vector<CORBA::Long>{3, 4, 5, 6, 7, 8, 9, 10}), readAllNew());
    EXPECT_TRUE(in->isEmpty());
    // Cleared so that the 10 below must come from the buffer and not be left over from the last
    // read.
    inValue.data = 0;
    EXPECT_TRUE(in->read());
    EXPECT_EQ(10, inValue.data);
    RTC::TimedLong copy;
    *in >> copy;
    EXPECT_EQ(10, copy.data);
  }

  TEST_F(PortBuffer, AllConnectionsShareOneBuffer)
  {
    connectDefault();
    // A second sender to the same InPort; both ports start from the default connector entries.
    RTC::TimedLong otherValue;
    RTC::OutPort<RTC::TimedLong> other("other", otherValue);
    RTC::ConnectorProfile profile =
      makeProfile({other.getPortRef(), in->getPortRef()}, defaultConnectorEntries());
    ASSERT_EQ(RTC::RTC_OK, other.connect(profile));

    // The two senders take turns, so the values come out as 1, 2, 3 only if one buffer keeps the
    // order of arrival across connections.
    writeValues(1, 1);
    otherValue = timedLong(0, 0, 2);
    other.write();
    writeValues(3, 3);
    EXPECT_EQ((std::vector<CORBA::Long>{1, 2, 3}), readAllNew());

    // Unread data survives the disconnection of the connection it came by.
    writeValues(4, 4);
    other.disconnect_all();
    EXPECT_EQ((std::vector<CORBA::Long>{4}), readAllNew());
  }

  TEST_F(PortBuffer, ConnectorPropertiesConfigureTheBuffer)
  {
    StringEntries entries = defaultConnectorEntries();
    // One setting is given for the InPort and one for data ports in general; the buffer has to
    // follow both.
    entries.emplace_back("dataport.inport.buffer.length", "3");
    entries.emplace_back("dataport.buffer.write.full_policy", "do_nothing");
    RTC::ConnectorProfile profile = profileFor(entries);
    ASSERT_EQ(RTC::RTC_OK, connect(out->getPortRef(), profile));
    writeValues(1, 3);
    outValue = timedLong(0, 0, 4);
    // The three places are taken, and under "do_nothing" the fourth value is refused instead of
    // replacing the oldest. The sender learns of it through the result and the status.
    EXPECT_FALSE(out->write());
    EXPECT_EQ(RTC::DataPortStatus::SEND_FULL, out->getStatus(0));
    EXPECT_EQ((std::vector<CORBA::Long>{1, 2, 3}), readAllNew());
  }

  TEST_F(PortBuffer, TheLongestBufferAllowedHoldsEveryValue)
  {
    StringEntries entries = defaultConnectorEntries();
    entries.emplace_back("dataport.buffer.length", "4096");
    RTC::ConnectorProfile profile = profileFor(entries);
    ASSERT_EQ(RTC::RTC_OK, connect(out->getPortRef(), profile));
    // One value more than the buffer holds: 1 is dropped and 2 to 4097 remain. Were the length cut
    // to something smaller, the count would show it.
    writeValues(1, 4097);
    std::vector<CORBA::Long> values = readAllNew();
    ASSERT_EQ(4096u, values.size());
    EXPECT_EQ(2, values.front());
    EXPECT_EQ(4097, values.back());
  }

  TEST_F(PortBuffer, ConstructorBufferArgumentsChangeNothing)
  {
    RTC::TimedLong value;
    // The arguments ask for a length of 64, among other things, yet nine writes lose the first
    // value: the buffer still has eight places.
    RTC::InPort<RTC::TimedLong> withArguments("args", value, 64, true, true, 5, 5);
    RTC::ConnectorProfile profile =
      makeProfile({out->getPortRef(), withArguments.getPortRef()}, defaultConnectorEntries());
    ASSERT_EQ(RTC::RTC_OK, out->connect(profile));
    writeValues(1, 9);
    std::vector<CORBA::Long> values;
    while (withArguments.isNew() && withArguments.read())
      values.push_back(value.data);
    EXPECT_EQ((std::vector<CORBA::Long>{2, 3, 4, 5, 6, 7, 8, 9}), values);
  }
} // namespace
