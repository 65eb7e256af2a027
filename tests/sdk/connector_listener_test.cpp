// Data and connector listeners, written and registered as generated
// component code does, on a TimedLong OutPort and InPort connected in one
// ORB. Only the generator's includes are used: DLL_EXPORT, NVUtil and the
// listener types must come with them.
#include "middleware/port_test_fixture.h"

#include <rtm/ConnectorListener.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <atomic>
#include <map>
#include <sstream>
#include <stdexcept>

// The declaration here gives the function C linkage, and the definition below, written without
// extern "C", keeps it.
extern "C"
{
  DLL_EXPORT void GeneratedStyleInit(RTC::Manager* manager);
}

void GeneratedStyleInit(RTC::Manager* /*manager*/)
{
  // An empty list is enough, since the point is that SDOPackage::NVList and NVUtil::dump come with
  // the included headers.
  SDOPackage::NVList empty;
  NVUtil::dump(empty);
}

using namespace port_test;

namespace
{
  // Every event seen, "port:TYPE" → the data values (or -1 for a
  // connector event).
  class EventLog
  {
  public:
    // Listeners may run on a sender thread or an ORB thread while the test thread reads the log,
    // hence the lock. The values of one event stay in the order in which they were recorded.
    void record(const std::string& event, long value)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events[event].push_back(value);
    }

    // Returns a copy made under the lock, so a caller can compare it while events still arrive. An
    // event never recorded gives an empty vector, and so does a misspelt name: a check for
    // emptiness proves something only if the name is exact.
    std::vector<long> of(const std::string& event)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_events[event];
    }

  private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<long>> m_events;
  };

  // The base class turns the octets into a TimedLong before it calls this operator, so only data
  // that could be decoded is logged.
  class DataListener : public RTC::ConnectorDataListenerT<RTC::TimedLong>
  {
  public:
    DataListener(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void operator()(const RTC::ConnectorInfo& /*info*/, const RTC::TimedLong& data) override
    {
      m_log.record(m_name, data.data);
    }

  private:
    EventLog& m_log;
    std::string m_name;
  };

  // Records the size of the octets it is given.
  class RawListener : public RTC::ConnectorDataListener
  {
  public:
    RawListener(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void operator()(const RTC::ConnectorInfo& /*info*/, const cdrMemoryStream& data) override
    {
      // The octets are not decoded, so data too short for a TimedLong is logged too: two octets
      // give 2.
      m_log.record(m_name, static_cast<long>(data.bufSize()));
    }

  private:
    EventLog& m_log;
    std::string m_name;
  };

  class ConnListener : public RTC::ConnectorListener
  {
  public:
    // The counter is optional; a test passes one when it wants to see the moment the listener is
    // deleted.
    ConnListener(EventLog& log, std::string name, std::atomic<int>* deleted = nullptr)
      : m_log(log), m_name(std::move(name)), m_deleted(deleted)
    {
    }
    ~ConnListener() override
    {
      if (m_deleted != nullptr)
        ++*m_deleted;
    }
    void operator()(const RTC::ConnectorInfo& info) override
    {
      // The connector's name becomes part of the key, as in "in:ON_CONNECT:test_connection", so a
      // lookup checks the name along with the call.
      m_log.record(m_name + ":" + info.name, -1);
    }

  private:
    EventLog& m_log;
    std::string m_name;
    std::atomic<int>* m_deleted;
  };

  class ConnectorListeners : public TimedLongPorts
  {
  protected:
    // Data listeners of every type on both ports, named "in:ON_…"/"out:ON_…".
    void listenToData()
    {
      // The enumerators run from 0, and CONNECTOR_DATA_LISTENER_NUM is one past the last of them.
      for (int t = 0; t < RTC::CONNECTOR_DATA_LISTENER_NUM; ++t)
        {
          RTC::ConnectorDataListenerType type = static_cast<RTC::ConnectorDataListenerType>(t);
          const std::string name = RTC::ConnectorDataListener::toString(type);
          // Added without the autoclean argument, the listeners belong to the port, which deletes
          // them.
          in->addConnectorDataListener(type, new DataListener(log, "in:" + name));
          out->addConnectorDataListener(type, new DataListener(log, "out:" + name));
        }
    }

    EventLog log;
  };

  TEST_F(ConnectorListeners, ConnectAndDisconnectAreToldOnBothPortsWithTheConnectorName)
  {
    // The listeners must be in place before connectDefault, or the connect event would pass
    // unrecorded.
    in->addConnectorListener(RTC::ON_CONNECT, new ConnListener(log, "in:ON_CONNECT"));
    out->addConnectorListener(RTC::ON_CONNECT, new ConnListener(log, "out:ON_CONNECT"));
    in->addConnectorListener(RTC::ON_DISCONNECT, new ConnListener(log, "in:ON_DISCONNECT"));
    out->addConnectorListener(RTC::ON_DISCONNECT, new ConnListener(log, "out:ON_DISCONNECT"));

    RTC::ConnectorProfile profile = connectDefault();
    for (const char* event : {"in:ON_CONNECT", "out:ON_CONNECT"})
      EXPECT_EQ(1u, log.of(std::string(event) + ":test_connection").size()) << event;
    EXPECT_TRUE(log.of("in:ON_DISCONNECT:test_connection").empty());

    // Only the OutPort is asked to disconnect, yet the InPort's listener has to be told as well.
    ASSERT_EQ(RTC::RTC_OK, out->disconnect(profile.connector_id));
    for (const char* event : {"in:ON_DISCONNECT", "out:ON_DISCONNECT"})
      EXPECT_EQ(1u, log.of(std::string(event) + ":test_connection").size()) << event;
  }

  struct DeliveryCase
  {
    const char* subscription;
    // Steps of a sender thread: told only where there is one.
    bool senderBuffer;
  };

  // GoogleTest finds this overload by the argument's type and names the subscription in its
  // messages instead of dumping the struct's bytes.
  void PrintTo(const DeliveryCase& c, std::ostream* os)
  {
    *os << c.subscription;
  }

  // ConnectorListeners also serves the plain TEST_F cases, so the parameter is mixed in here
  // through WithParamInterface.
  class ConnectorDataListeners : public ConnectorListeners,
                                 public ::testing::WithParamInterface<DeliveryCase>
  {
  };

  TEST_P(ConnectorDataListeners, AWrittenValueReachesTheListenersOfEachStepDecoded)
  {
    listenToData();
    connectDefault(GetParam().subscription);

    // 70000 does not fit into 16 bits (cut off it would be 4464), so a shortened value shows.
    RTC::TimedLong value = timedLong(1, 2, 70000);
    out->write(value);
    // With "new" the value travels on another thread, so the test waits. The checks below do not
    // wait: they rely on the OutPort's ON_RECEIVED being told after the other steps.
    ASSERT_TRUE(eventually([&] { return log.of("out:ON_RECEIVED").size() == 1; }));

    const std::vector<long> once{70000};
    for (const char* step :
         {"out:ON_SEND", "out:ON_RECEIVED", "in:ON_RECEIVED", "in:ON_BUFFER_WRITE"})
      EXPECT_EQ(once, log.of(step)) << step;
    // Without a sender's buffer the expected list is empty; with one it is the single value 70000.
    for (const char* step : {"out:ON_BUFFER_WRITE", "out:ON_BUFFER_READ"})
      EXPECT_EQ(GetParam().senderBuffer ? once : std::vector<long>(), log.of(step)) << step;
    for (const char* never : {"in:ON_RECEIVER_ERROR", "out:ON_RECEIVER_ERROR", "in:ON_BUFFER_FULL",
                              "out:ON_RECEIVER_FULL", "out:ON_BUFFER_FULL"})
      EXPECT_TRUE(log.of(never).empty()) << never;
  }

  INSTANTIATE_TEST_SUITE_P(Subscriptions, ConnectorDataListeners,
                           ::testing::Values(DeliveryCase{"flush", false},
                                             DeliveryCase{"new", true}));

  TEST_F(ConnectorListeners, ARefusedDatumIsToldAsAReceiverErrorAndOnlyToRawListeners)
  {
    listenToData();
    in->addConnectorDataListener(RTC::ON_RECEIVER_ERROR, new RawListener(log, "raw"));
    RTC::ConnectorProfile profile = connectDefault();
    // Calling the provider directly bypasses the OutPort, which would marshal a complete
    // TimedLong.
    OpenRTM::InPortCdr_var provider = providerOf(profile);

    // A TimedLong takes 12 octets, two 4-byte time fields and a 4-byte value, so these two cannot
    // be one.
    EXPECT_EQ(OpenRTM::PORT_ERROR, provider->put(toCdrData({1, 2})));
    EXPECT_EQ(std::vector<long>{2}, log.of("raw"));
    // The typed listener cannot decode two octets as a TimedLong.
    EXPECT_TRUE(log.of("in:ON_RECEIVER_ERROR").empty());
    EXPECT_TRUE(log.of("in:ON_BUFFER_WRITE").empty());
  }

  class Throwing : public RTC::ConnectorDataListener
  {
  public:
    void operator()(const RTC::ConnectorInfo& /*info*/, const cdrMemoryStream& /*data*/) override
    {
      throw std::runtime_error("listener failed");
    }
  };

  TEST_F(ConnectorListeners, AListenerThatThrowsStopsNeitherTheDatumNorTheOtherListeners)
  {
    // The throwing listeners are added ahead of the logging ones. If listeners are told in that
    // order, an exception that ended the round would leave the log without the value 5.
    for (RTC::ConnectorDataListenerType type : {RTC::ON_SEND, RTC::ON_RECEIVED})
      {
        out->addConnectorDataListener(type, new Throwing());
        in->addConnectorDataListener(type, new Throwing());
      }
    listenToData();
    connectDefault();

    RTC::TimedLong value = timedLong(1, 2, 5);
    EXPECT_TRUE(out->write(value));
    // There is no wait here, so the default connection has to deliver before write returns.
    EXPECT_EQ(std::vector<long>{5}, log.of("in:ON_BUFFER_WRITE"));
    EXPECT_EQ(std::vector<long>{5}, log.of("out:ON_RECEIVED"));
    EXPECT_TRUE(in->read());
    EXPECT_EQ(5, inValue.data);
  }

  TEST_F(ConnectorListeners, RemovedListenersAreNotCalledAndAutocleanOnesAreDeletedByThePort)
  {
    std::atomic<int> deleted(0);
    ConnListener kept(log, "kept");
    // The listener lives on the stack, so autoclean must be false; otherwise the port would delete
    // an object it may not delete.
    in->addConnectorListener(RTC::ON_CONNECT, &kept, false);
    in->removeConnectorListener(RTC::ON_CONNECT, &kept);
    ConnListener* removed = new ConnListener(log, "removed", &deleted);
    // Autoclean is the default, so the port owns this one, and the pointer dangles after the
    // removal below.
    in->addConnectorListener(RTC::ON_CONNECT, removed);
    in->removeConnectorListener(RTC::ON_CONNECT, removed);
    EXPECT_EQ(1, deleted.load()); // autoclean: removal deletes it
    in->addConnectorListener(RTC::ON_CONNECT, new ConnListener(log, "owned", &deleted));
    ConnListener outOfRange(log, "bad");
    in->addConnectorListener(RTC::CONNECTOR_LISTENER_NUM, &outOfRange, false); // ignored

    connectDefault();
    EXPECT_TRUE(log.of("kept:test_connection").empty());
    EXPECT_TRUE(log.of("removed:test_connection").empty());
    EXPECT_EQ(1u, log.of("owned:test_connection").size());

    // Ending the port deletes the listener still registered: one deletion from the removal plus
    // one for "owned" makes 2.
    in.reset();
    EXPECT_EQ(2, deleted.load());
  }

  TEST(TypedDataListener, DecodesInTheByteOrderOfTheStreamItIsGiven)
  {
    for (bool little : {true, false})
      {
        EventLog log;
        DataListener listener(log, "typed");
        std::vector<CORBA::Octet> octets = marshalTimedLong(timedLong(1, 2, 70000), little);
        cdrMemoryStream cdr;
        // The flag tells the decoder the order of the octets, which put_octet_array copies as they
        // are. Read in the wrong order, 70000 (0x00011170) would come out as 0x70110100, or
        // 1880162560.
        cdr.setByteSwapFlag(little);
        cdr.put_octet_array(octets.data(), static_cast<int>(octets.size()));
        // DataListener's own operator hides the one taking a stream, so the call goes through the
        // base type to reach the decoding.
        RTC::ConnectorDataListener& raw = listener;
        raw(RTC::ConnectorInfo(), cdr);
        EXPECT_EQ(std::vector<long>{70000}, log.of("typed")) << (little ? "little" : "big");
      }
  }

  TEST(ConnectorListenerNames, EachTypeHasItsEnumeratorName)
  {
    EXPECT_STREQ("ON_BUFFER_WRITE", RTC::ConnectorDataListener::toString(RTC::ON_BUFFER_WRITE));
    EXPECT_STREQ("ON_RECEIVER_ERROR", RTC::ConnectorDataListener::toString(RTC::ON_RECEIVER_ERROR));
    EXPECT_STREQ("ON_CONNECT", RTC::ConnectorListener::toString(RTC::ON_CONNECT));
    EXPECT_STREQ("ON_DISCONNECT", RTC::ConnectorListener::toString(RTC::ON_DISCONNECT));
    EXPECT_STREQ("", RTC::ConnectorListener::toString(RTC::CONNECTOR_LISTENER_NUM));
  }
} // namespace
