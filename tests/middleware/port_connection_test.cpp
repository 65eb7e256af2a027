// Connecting, feeding and disconnecting a TimedLong OutPort and InPort in
// one ORB, through the PortService stubs as a tool would.
#include "port_test_fixture.h"

#include <atomic>
#include <condition_variable>

using namespace port_test;

namespace
{
  class PortConnection : public TimedLongPorts
  {
  };

  TEST_F(PortConnection, ConnectCompletesTheProfileAndStoresItOnBothPorts)
  {
    RTC::ConnectorProfile profile = connectDefault();

    EXPECT_EQ(36u, std::string(profile.connector_id).size());
    // The request did not ask for a byte order, so the completed profile carries the default list.
    // Its first entry, little, is the one in use.
    EXPECT_EQ("little,big", stringEntry(profile.properties, "dataport.serializer.cdr.endian"));
    // A position of 0 means the string starts with the prefix; a missing prefix would give npos.
    EXPECT_EQ(0u, stringEntry(profile.properties, "dataport.corba_cdr.inport_ior").find("IOR:"));

    // The index is signed and negative when the entry is missing, so it must be checked before it
    // is used on the sequence.
    long refIndex = entryIndex(profile.properties, "dataport.corba_cdr.inport_ref");
    ASSERT_GE(refIndex, 0);
    CORBA::Object_var ref;
    // Extracts the reference as a plain CORBA object. The caller owns the result, so it goes
    // straight into a _var that releases it.
    ASSERT_TRUE(profile.properties[refIndex].value >>= CORBA::Any::to_object(ref.out()));
    OpenRTM::InPortCdr_var provider = providerOf(profile);
    EXPECT_TRUE(ref->_is_equivalent(provider));
    // The type code in the Any still has to name the specific interface, even though the value was
    // taken out as a general object.
    CORBA::TypeCode_var type = profile.properties[refIndex].value.type();
    EXPECT_STREQ("IDL:OpenRTM/InPortCdr:1.0", type->id());

    // The casts give both pointers the common base type that the braced list needs.
    for (RTC::PortBase* port :
         {static_cast<RTC::PortBase*>(in.get()), static_cast<RTC::PortBase*>(out.get())})
      {
        RTC::ConnectorProfileList_var stored = port->get_connector_profiles();
        ASSERT_EQ(1u, stored->length());
        EXPECT_STREQ(profile.connector_id, stored[0].connector_id);
        EXPECT_GE(entryIndex(stored[0].properties, "dataport.corba_cdr.inport_ior"), 0);
      }
  }

  TEST_F(PortConnection, EveryConnectionGetsItsOwnProviderObject)
  {
    // Two connections between the same pair of ports may exist side by side as long as their ids
    // differ.
    RTC::ConnectorProfile first = connectDefault();
    RTC::ConnectorProfile second = connectDefault();
    OpenRTM::InPortCdr_var a = providerOf(first);
    OpenRTM::InPortCdr_var b = providerOf(second);
    EXPECT_FALSE(a->_is_equivalent(b));
    EXPECT_STRNE(first.connector_id, second.connector_id);
  }

  // The order of the ports in the profile and the port that is called are varied separately, since
  // neither may affect how the data flows.
  struct FlowCase
  {
    const char* subscription;
    bool outFirst;  // order of the profile's ports
    bool callOnOut; // the port connect is called on
  };

  void PrintTo(const FlowCase& c, std::ostream* os)
  {
    *os << c.subscription << (c.outFirst ? " [out, in]" : " [in, out]")
        << (c.callOnOut ? " connected by out" : " connected by in");
  }

  class PortDataFlow : public TimedLongPorts, public ::testing::WithParamInterface<FlowCase>
  {
  };

  TEST_P(PortDataFlow, ValuesArriveInOrderUntilDisconnected)
  {
    const FlowCase& c = GetParam();
    StringEntries entries = defaultConnectorEntries(c.subscription);
    entries.emplace_back("dataport.publisher.push_policy", "all");
    // The rate is there for the periodic subscription, which is refused without one; the other
    // types get it too so that one body serves every case.
    entries.emplace_back("dataport.publisher.push_rate", "200");
    RTC::ConnectorProfile profile = profileFor(entries, c.outFirst);
    ASSERT_EQ(RTC::RTC_OK, connect(c.callOnOut ? out->getPortRef() : in->getPortRef(), profile));
    out->activateInterfaces();

    std::vector<CORBA::Long> received;
    for (CORBA::Long n = 1; n <= 5; ++n)
      {
        outValue = timedLong(0, 0, n);
        EXPECT_TRUE(out->write());
        // Waiting for each value before writing the next leaves at most one in flight. The wait
        // matters for the types that do not deliver within write itself.
        ASSERT_TRUE(eventually([&] { return in->isNew(); })) << "value " << n;
        ASSERT_TRUE(in->read());
        received.push_back(inValue.data);
      }
    EXPECT_EQ((std::vector<CORBA::Long>{1, 2, 3, 4, 5}), received);

    // A _var releases its reference when it goes out of scope, so it is given a duplicate and the
    // port's own reference stays valid.
    RTC::PortService_var stub = RTC::PortService::_duplicate(in->getPortRef());
    EXPECT_EQ(RTC::RTC_OK, stub->disconnect(profile.connector_id));
    // The disconnect was called on the InPort, so an empty list on the OutPort shows that the
    // request was passed on to the other end.
    RTC::ConnectorProfileList_var left = out->get_connector_profiles();
    EXPECT_EQ(0u, left->length());
    outValue = timedLong(0, 0, 99);
    EXPECT_FALSE(out->write());
    EXPECT_FALSE(in->isNew());
    EXPECT_FALSE(in->read());
  }

  // Across the list all four combinations of port order and called port occur, the fourth of them
  // with "new" and not with "flush".
  INSTANTIATE_TEST_SUITE_P(
    Subscriptions, PortDataFlow,
    ::testing::Values(FlowCase{"flush", true, true}, FlowCase{"flush", false, false},
                      FlowCase{"flush", true, false}, FlowCase{"new", true, true},
                      FlowCase{"new", false, true}, FlowCase{"periodic", true, true}));

  TEST_F(PortConnection, DisconnectDeactivatesTheProviderAndForgetsTheProfile)
  {
    RTC::ConnectorProfile profile = connectDefault();
    // Fetched before the disconnect, so that the test still holds a reference to the object once
    // the port has let go of it.
    OpenRTM::InPortCdr_var provider = providerOf(profile);
    RTC::PortService_var stub = RTC::PortService::_duplicate(out->getPortRef());
    ASSERT_EQ(RTC::RTC_OK, stub->disconnect(profile.connector_id));

    // OBJECT_NOT_EXIST shows that the object itself was deactivated. A port that merely ignored
    // late data would return a status instead.
    EXPECT_THROW(provider->put(toCdrData(marshalTimedLong(timedLong(1, 2, 3), true))),
                 CORBA::OBJECT_NOT_EXIST);
    EXPECT_EQ(RTC::BAD_PARAMETER, stub->disconnect(profile.connector_id));
    EXPECT_EQ(RTC::BAD_PARAMETER, stub->notify_disconnect("no-such-id"));
    // An unknown id brings back an empty profile and not an exception, so callers have to look at
    // the id.
    RTC::ConnectorProfile_var unknown = stub->get_connector_profile(profile.connector_id);
    EXPECT_STREQ("", unknown->connector_id);
    EXPECT_EQ(0u, unknown->ports.length());
  }

  TEST_F(PortConnection, DisconnectAllEmptiesBothPorts)
  {
    connectDefault();
    // A second connection of another subscription type, so that the call has more than one kind to
    // clear.
    connectDefault("new");
    RTC::PortService_var stub = RTC::PortService::_duplicate(in->getPortRef());
    EXPECT_EQ(RTC::RTC_OK, stub->disconnect_all());
    for (RTC::PortBase* port :
         {static_cast<RTC::PortBase*>(in.get()), static_cast<RTC::PortBase*>(out.get())})
      {
        RTC::ConnectorProfileList_var left = port->get_connector_profiles();
        EXPECT_EQ(0u, left->length());
      }
    // The profiles and the connector objects are checked separately: both must be gone on both
    // ports.
    EXPECT_TRUE(in->connectors().empty());
    EXPECT_TRUE(out->connectors().empty());
  }

  TEST_F(PortConnection, AHeldConnectorIdIsRefused)
  {
    RTC::ConnectorProfile first = connectDefault();
    // The third argument asks for a particular id, here one that the ports already hold.
    RTC::ConnectorProfile again = profileFor(defaultConnectorEntries(), true, first.connector_id);
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, connect(out->getPortRef(), again));

    RTC::ConnectorProfile chosen = profileFor(defaultConnectorEntries(), true, "my-id");
    EXPECT_EQ(RTC::RTC_OK, connect(out->getPortRef(), chosen));
    EXPECT_STREQ("my-id", chosen.connector_id);
    // The two are the first connection and "my-id"; the refused attempt added nothing and did not
    // replace the first.
    RTC::ConnectorProfileList_var held = in->get_connector_profiles();
    EXPECT_EQ(2u, held->length());
  }

  struct RejectCase
  {
    const char* name;
    // The complete property list of the request and not an addition to the defaults, so a case can
    // leave out a required entry.
    StringEntries entries;
    RTC::ReturnCode_t expected;
  };

  void PrintTo(const RejectCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class PortConnectionRejected : public TimedLongPorts,
                                 public ::testing::WithParamInterface<RejectCase>
  {
  };

  TEST_P(PortConnectionRejected, FailsCleanlyOnBothPorts)
  {
    const RejectCase& c = GetParam();
    // The port named first is also the one called, so the refusal is met from either end. Whatever
    // one port had set up before the other refused must be undone.
    for (bool outFirst : {true, false})
      {
        RTC::ConnectorProfile profile = profileFor(c.entries, outFirst);
        EXPECT_EQ(c.expected, connect(outFirst ? out->getPortRef() : in->getPortRef(), profile))
          << (outFirst ? "[out, in]" : "[in, out]");
        RTC::ConnectorProfileList_var inHeld = in->get_connector_profiles();
        RTC::ConnectorProfileList_var outHeld = out->get_connector_profiles();
        EXPECT_EQ(0u, inHeld->length());
        EXPECT_EQ(0u, outHeld->length());
        EXPECT_TRUE(in->connectors().empty());
        EXPECT_TRUE(out->connectors().empty());
      }
    // The ports still connect normally afterwards.
    connectDefault();
  }

  // The code tells the stage that refused: BAD_PARAMETER for missing or unusable settings,
  // UNSUPPORTED for a byte order nobody offers, RTC_ERROR for a subscription that cannot be set
  // up. Some numbers sit just past a limit, such as 4097 entries against 4096 and 3601 s against
  // an hour. "2e8" must be read whole as 200 million; a reader that stopped at the letter would
  // see a harmless 2.
  INSTANTIATE_TEST_SUITE_P(
    Cases, PortConnectionRejected,
    ::testing::Values(
      RejectCase{"NoDataflowType", {{"dataport.interface_type", "corba_cdr"}}, RTC::BAD_PARAMETER},
      RejectCase{"UnknownDataflowType",
                 {{"dataport.dataflow_type", "poll"}, {"dataport.interface_type", "corba_cdr"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"PullOverAnotherInterface",
                 {{"dataport.dataflow_type", "pull"}, {"dataport.interface_type", "shared_memory"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"NoInterfaceType", {{"dataport.dataflow_type", "push"}}, RTC::BAD_PARAMETER},
      RejectCase{"InterfaceTypeIsCaseSensitive",
                 {{"dataport.dataflow_type", "push"}, {"dataport.interface_type", "CORBA_CDR"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"UnknownByteOrder",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.serializer.cdr.endian", "middle"}},
                 RTC::UNSUPPORTED},
      RejectCase{"EmptyByteOrder",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.serializer.cdr.endian", ""}},
                 RTC::UNSUPPORTED},
      RejectCase{"UnknownSubscriptionType",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.subscription_type", "sometimes"}},
                 RTC::RTC_ERROR},
      RejectCase{"PeriodicWithoutRate",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.subscription_type", "periodic"}},
                 RTC::RTC_ERROR},
      // A buffer above 4096 entries would take gigabytes at connect time.
      RejectCase{"BufferOfAHundredMillionEntries",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.buffer.length", "100000000"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"InPortBufferOneAboveTheLimit",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.inport.buffer.length", "4097"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"OutPortQueueInExponentForm",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.subscription_type", "new"},
                  {"dataport.outport.buffer.length", "2e8"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"PullTimeoutOfZero",
                 {{"dataport.dataflow_type", "pull"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.inport.pull_timeout", "0"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"PullTimeoutNotANumber",
                 {{"dataport.dataflow_type", "pull"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.pull_timeout", "soon"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"PullTimeoutAboveAnHour",
                 {{"dataport.dataflow_type", "pull"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.inport.pull_timeout", "3601"}},
                 RTC::BAD_PARAMETER},
      RejectCase{"InfiniteBuffer",
                 {{"dataport.dataflow_type", "push"},
                  {"dataport.interface_type", "corba_cdr"},
                  {"dataport.buffer.length", "inf"}},
                 RTC::BAD_PARAMETER}));

  TEST_F(PortConnection, AProfileWithoutPortsIsABadParameter)
  {
    RTC::ConnectorProfile profile = makeProfile({}, defaultConnectorEntries());
    EXPECT_EQ(RTC::BAD_PARAMETER, connect(out->getPortRef(), profile));
  }

  TEST_F(PortConnection, AConnectionLimitIsEnforced)
  {
    coil::Properties config;
    config.setProperty("connection_limit", "1");
    // The limit is set on the InPort before anything is connected, so the first connection uses up
    // the single place.
    in->init(config);
    connectDefault();
    RTC::ConnectorProfile second = profileFor(defaultConnectorEntries());
    // The call goes to the OutPort, yet the InPort's limit decides. The OutPort must report the
    // refusal and keep just its first connection.
    EXPECT_EQ(RTC::RTC_ERROR, connect(out->getPortRef(), second));
    RTC::ConnectorProfileList_var held = out->get_connector_profiles();
    EXPECT_EQ(1u, held->length());
  }

  TEST_F(PortConnection, APortMissingFromItsOwnProfileIsABadParameter)
  {
    RTC::ConnectorProfile profile = makeProfile({in->getPortRef()}, defaultConnectorEntries());
    // notify_connect is sent straight to the OutPort with a list that names the InPort alone, so
    // the port cannot find its own place in the profile.
    RTC::PortService_var stub = RTC::PortService::_duplicate(out->getPortRef());
    EXPECT_EQ(RTC::BAD_PARAMETER, stub->notify_connect(profile));
  }

  TEST_F(PortConnection, TheReceiverDropsAConnectionWhoseSenderIsGone)
  {
    RTC::ConnectorProfile profile = connectDefault();
    out.reset();
    RTC::PortService_var stub = RTC::PortService::_duplicate(in->getPortRef());
    // Asked through the stub, as a tool would. The answer must already leave out the connection
    // whose OutPort was destroyed above.
    RTC::ConnectorProfileList_var held = stub->get_connector_profiles();
    EXPECT_EQ(0u, held->length());
    EXPECT_TRUE(in->connectors().empty());
  }

  TEST_F(PortConnection, TheSenderDropsAConnectionWhoseReceiverIsGone)
  {
    connectDefault();
    in.reset();
    outValue = timedLong(0, 0, 1);
    // This write meets the missing receiver and drops the connection in the same call. The status
    // is still readable afterwards.
    EXPECT_FALSE(out->write());
    EXPECT_EQ(RTC::DataPortStatus::CONNECTION_LOST, out->getStatus(0));
    EXPECT_TRUE(out->connectors().empty());
    RTC::ConnectorProfileList_var held = out->get_connector_profiles();
    EXPECT_EQ(0u, held->length());
    // No connection is left now, so the write fails for want of a receiver and not because of
    // another failed send.
    EXPECT_FALSE(out->write());
  }

  TEST_F(PortConnection, ANewDataSenderReportsTheLossAtTheNextWrite)
  {
    connectDefault("new");
    in.reset();
    outValue = timedLong(0, 0, 1);
    // The result is not checked: with "new" the value is sent outside this call, so this write may
    // return before the failure is known.
    out->write();
    EXPECT_TRUE(eventually([&] {
      // The loss is reported at a write, so the poll has to keep writing; merely watching
      // connectors() could wait in vain.
      out->write();
      return out->connectors().empty();
    }));
  }

  // Fails the request it runs in, as an answer that does not come back in
  // time fails the call.
  class FailingCallback : public RTC::ConnectionCallback
  {
  public:
    // The callback runs inside the request being served, so the exception travels back to the
    // caller as the failure of its remote call.
    void operator()(RTC::ConnectorProfile&) override { throw CORBA::TIMEOUT(); }
  };

  // The receiver has taken the connection when the call that made it fails
  // (its answer timed out, say): no port keeps it.
  TEST_F(PortConnection, AConnectionWhoseAnswerFailedIsForgottenByEveryPort)
  {
    FailingCallback failing;
    in->setOnConnected(&failing);
    RTC::ConnectorProfile profile = profileFor(defaultConnectorEntries());
    // Any error code will do; what matters is that the connect does not report success.
    EXPECT_NE(RTC::RTC_OK, connect(out->getPortRef(), profile));
    // Removed before the local callback object goes out of scope, and so that the connection at
    // the end can succeed.
    in->setOnConnected(nullptr);
    RTC::ConnectorProfileList_var inHeld = in->get_connector_profiles();
    RTC::ConnectorProfileList_var outHeld = out->get_connector_profiles();
    EXPECT_EQ(0u, inHeld->length());
    EXPECT_EQ(0u, outHeld->length());
    EXPECT_TRUE(in->connectors().empty());
    EXPECT_TRUE(out->connectors().empty());
    connectDefault();
  }

  // Holds the thread that calls it until opened; each wait is bounded.
  class HeldCallback : public RTC::ConnectionCallback
  {
  public:
    void operator()(RTC::ConnectorProfile&) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_entered = true;
      m_changed.notify_all();
      // The wait gives up the mutex, so waitEntered and open can take it meanwhile. The predicate
      // covers spurious wake-ups and an open that came first. The time limit keeps a failed test
      // from blocking a request thread for good.
      m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
    }
    // Returns at once if the callback has already been entered, because the flag stays set; false
    // means that nobody called it in time.
    bool waitEntered()
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_entered; });
    }
    // Stays open for good: a later call to the callback passes through without being held.
    void open()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
      m_changed.notify_all();
    }

  private:
    // Guards both flags, which are shared by the held thread and the test's thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
  };

  // The call that makes a connection fails (its answer timed out) while the
  // receiver is still making it, and its maker tells every port to forget
  // the connection: the receiver, told before it holds it, keeps nothing.
  TEST_F(PortConnection, AConnectionGivenUpWhileTheReceiverMakesItIsNotKept)
  {
    HeldCallback receiverBusy;
    // This callback runs while the InPort is still making the connection, so holding it freezes
    // the port at the point before the connection is stored.
    in->setOnSubscribeInterfaces(&receiverBusy);
    RTC::PortService_var receiver = RTC::PortService::_duplicate(in->getPortRef());
    // The id is chosen here so that the test can name the connection before notify_connect has
    // returned.
    RTC::ConnectorProfile profile = profileFor(defaultConnectorEntries(), true, "given-up");
    // Needs its own thread because the call stays blocked in the callback. The lambda refers to
    // locals, so the thread is joined before they are destroyed.
    std::thread making([&] { receiver->notify_connect(profile); });
    ASSERT_TRUE(receiverBusy.waitEntered());
    // The receiver does not hold the id yet, so the return code is not checked. The call must
    // finish before the callback is opened; the other way round this would be an ordinary
    // disconnect.
    receiver->notify_disconnect("given-up");
    receiverBusy.open();
    making.join();
    in->setOnSubscribeInterfaces(nullptr);

    RTC::ConnectorProfileList_var held = in->get_connector_profiles();
    EXPECT_EQ(0u, held->length());
    EXPECT_TRUE(in->connectors().empty());
    connectDefault();
  }

  // A peer's notify_disconnect runs in the sender while the sender's owner
  // shuts it down: the request waits for the receiver's answer, then goes
  // on in the sender. The port may be destroyed once its deactivation has
  // returned, so that must not happen before the request is over.
  TEST_F(PortConnection, DeactivationReturnsOnlyOnceNoRequestRunsInThePort)
  {
    RTC::ConnectorProfile profile = connectDefault();
    HeldCallback receiverAnswer;
    // Holding the InPort's answer keeps the OutPort's notify_disconnect unfinished, because the
    // OutPort waits for that answer.
    in->setOnDisconnected(&receiverAnswer);
    RTC::PortService_var stub = RTC::PortService::_duplicate(out->getPortRef());
    std::thread peer([&] { stub->notify_disconnect(profile.connector_id); });
    // Ensures that the request is under way before the deactivation starts; otherwise the
    // deactivation could finish first and the test would prove nothing.
    ASSERT_TRUE(receiverAnswer.waitEntered());

    // Atomic because the owner thread writes it while this thread polls it.
    std::atomic<bool> deactivated{false};
    std::thread owner([&] {
      out->deactivateServant();
      deactivated = true;
    });
    // Here the wait is expected to run out: a deactivation that does not wait for the request
    // would show within 300 ms. A passing test therefore spends the full time here.
    const bool returnedEarly =
      eventually([&] { return deactivated.load(); }, std::chrono::milliseconds(300));
    // Must come before the joins: the owner waits for the request and the request waits for this
    // callback, so joining first would stall until the callback's time limit.
    receiverAnswer.open();
    owner.join();
    peer.join();
    in->setOnDisconnected(nullptr);

    // Checked after the joins, so a failure is reported with no thread still running.
    EXPECT_FALSE(returnedEarly)
      << "the deactivation returned while a request still ran in the port";
    // The remaining count belongs to the test's own pointer; a higher one would mean that
    // deactivation returned before the object adapter had released the port.
    EXPECT_EQ(1u, out->_refcount_value()) << "the POA still holds the port";
    EXPECT_TRUE(out->connectors().empty()) << "the request ran to its end";
  }
} // namespace

namespace
{
  // A profile whose port list names one port twice, or two ports of the
  // same direction, is refused without a connection left behind, and the
  // ports serve legal connections afterwards.
  struct PortListCase
  {
    const char* name;
    std::string ports; // 'o', 'p': two OutPorts; 'i', 'j': two InPorts
    const char* flow;
  };

  void PrintTo(const PortListCase& c, std::ostream* os)
  {
    *os << c.name << " (" << c.flow << ")";
  }

  class PortListRefused : public TimedLongPorts, public ::testing::WithParamInterface<PortListCase>
  {
  protected:
    PortListRefused()
      : otherIn(new RTC::InPort<RTC::TimedLong>("in2", otherInValue)),
        otherOut(new RTC::OutPort<RTC::TimedLong>("out2", otherOutValue))
    {
    }

    // Any letter other than 'o', 'p' and 'i' falls to the second InPort, so the case strings must
    // keep to the four letters. The caller does not own the result.
    RTC::PortBase* port(char which)
    {
      switch (which)
        {
        case 'o':
          return out.get();
        case 'p':
          return otherOut.get();
        case 'i':
          return in.get();
        default:
          return otherIn.get();
        }
    }

    // Declared before the ports bound to them, so that they are constructed first and destroyed
    // last.
    RTC::TimedLong otherInValue = RTC::TimedLong();
    RTC::TimedLong otherOutValue = RTC::TimedLong();
    std::unique_ptr<RTC::InPort<RTC::TimedLong>> otherIn;
    std::unique_ptr<RTC::OutPort<RTC::TimedLong>> otherOut;
  };

  TEST_P(PortListRefused, AsABadParameterOnEveryPortItNames)
  {
    const PortListCase& c = GetParam();
    std::vector<RTC::PortService_ptr> refs;
    for (char which : c.ports)
      refs.push_back(port(which)->getPortRef());
    StringEntries entries = defaultConnectorEntries();
    // Replaces the value by position, so it relies on the dataflow type being the first of the
    // default entries.
    entries[0].second = c.flow;
    // Calls every port in the list in turn, a repeated one again: "oio" calls the first OutPort,
    // the InPort and then the OutPort once more.
    for (char called : c.ports)
      {
        RTC::ConnectorProfile profile = makeProfile(refs, entries);
        EXPECT_EQ(RTC::BAD_PARAMETER, connect(port(called)->getPortRef(), profile))
          << "connect called on " << called;
        // Built afresh because connect may have changed the profile. It carries a fixed id, since
        // notify_connect is called directly here without a connect before it.
        profile = makeProfile(refs, entries, "by-notify");
        RTC::PortService_var stub = RTC::PortService::_duplicate(port(called)->getPortRef());
        EXPECT_EQ(RTC::BAD_PARAMETER, stub->notify_connect(profile))
          << "notify_connect called on " << called;
        stub->disconnect("by-notify");
        // All four ports are checked, including those the case does not name.
        for (char which : std::string("opij"))
          {
            RTC::ConnectorProfileList_var held = port(which)->get_connector_profiles();
            EXPECT_EQ(0u, held->length()) << which << " holds a connection";
          }
      }
    connectDefault();
  }

  // The lists "oio", "oii" and "opi" contain a legal pair, so they must be refused for the surplus
  // port and not for want of a partner. The pulled cases repeat the two-port lists, because the
  // refusal must not depend on the direction of the transfer.
  INSTANTIATE_TEST_SUITE_P(Cases, PortListRefused,
                           ::testing::Values(PortListCase{"OutPortTwice", "oo", "push"},
                                             PortListCase{"InPortTwice", "ii", "push"},
                                             PortListCase{"OutPortTwicePulled", "oo", "pull"},
                                             PortListCase{"InPortTwicePulled", "ii", "pull"},
                                             PortListCase{"OutPortAroundAnInPort", "oio", "push"},
                                             PortListCase{"InPortAfterAConnection", "oii", "push"},
                                             PortListCase{"TwoOutPorts", "op", "push"},
                                             PortListCase{"TwoInPorts", "ij", "push"},
                                             PortListCase{"TwoOutPortsPulled", "op", "pull"},
                                             PortListCase{"TwoInPortsPulled", "ij", "pull"},
                                             PortListCase{"TwoOutPortsAndAnInPort", "opi",
                                                          "push"}));
} // namespace
