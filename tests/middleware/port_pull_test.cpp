// Pull connections: the OutPort publishes an OutPortCdr object, the InPort
// asks it for a datum when the component reads. Both ends are also driven
// on their own, as a peer from another middleware would drive them.
#include "port_test_fixture.h"

#include <rtm/idl/DataPortSkel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace port_test;

namespace
{
  // Tests connections where the InPort fetches each datum through an OutPortCdr object's get.
  // pullEntries builds the connection properties, with the caller's extras appended, and PortPull
  // uses them to connect the fixture's two ports, write through outValue and read into inValue.
  // The later tests swap our OutPort for ScriptedOutPortCdr: PortPullFromAPeer puts that object's
  // reference into the profile and connects the InPort alone, so a test chooses what get returns
  // or raises. The fixture's ports start unconnected, so a test connects before it reads.
  StringEntries pullEntries(StringEntries more = {})
  {
    StringEntries entries = {{"dataport.dataflow_type", "pull"},
                             {"dataport.interface_type", "corba_cdr"},
                             {"dataport.subscription_type", "flush"}};
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  }

  class PortPull : public TimedLongPorts
  {
  protected:
    // The profile goes to connect by reference and comes back with what the ports added, such as
    // the provider's IOR and the connector id that the tests look up. outFirst sets both the order
    // of the ports in the profile and which of them receives the call.
    RTC::ConnectorProfile connectPull(StringEntries more = {}, bool outFirst = true)
    {
      RTC::ConnectorProfile profile = profileFor(pullEntries(std::move(more)), outFirst);
      // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function
      // returning void.
      EXPECT_EQ(RTC::RTC_OK, connect(outFirst ? out->getPortRef() : in->getPortRef(), profile));
      return profile;
    }

    // The OutPort is bound to outValue, so the datum has to be stored there before write() sends
    // it.
    void write(CORBA::Long data)
    {
      outValue = timedLong(1, 2, data);
      EXPECT_TRUE(out->write());
    }

    // The data read while isNew() says there is some.
    std::vector<CORBA::Long> readWhileNew()
    {
      std::vector<CORBA::Long> read;
      // The limit of 20 ends the loop if isNew() never turns false; the tests expect four values
      // at the most.
      while (in->isNew() && read.size() < 20)
        {
          EXPECT_TRUE(in->read());
          read.push_back(inValue.data);
        }
      return read;
    }

    // The OutPortCdr object published for the connection.
    OpenRTM::OutPortCdr_ptr outPortProviderOf(const RTC::ConnectorProfile& profile)
    {
      // The caller owns the narrowed reference and keeps it in a _var, which releases it.
      std::string ior = stringEntry(profile.properties, "dataport.corba_cdr.outport_ior");
      CORBA::Object_var obj = testOrb()->string_to_object(ior.c_str());
      return OpenRTM::OutPortCdr::_narrow(obj);
    }
  };

  TEST_F(PortPull, EitherPortOrderPublishesTheOutPortProviderAndReadsTheLatestDatum)
  {
    // Both rounds use the same two ports, so the disconnect at the end of a round is needed for
    // the next one to count exactly one connection on each side.
    for (bool outFirst : {true, false})
      {
        RTC::ConnectorProfile profile = connectPull({}, outFirst);
        EXPECT_NE("<missing>", stringEntry(profile.properties, "dataport.corba_cdr.outport_ior"));
        long ref = entryIndex(profile.properties, "dataport.corba_cdr.outport_ref");
        ASSERT_GE(ref, 0);
        CORBA::Object_ptr published = CORBA::Object::_nil();
        ASSERT_TRUE(profile.properties[static_cast<CORBA::ULong>(ref)].value >>=
                    CORBA::Any::to_object(published));
        OpenRTM::OutPortCdr_var provider = outPortProviderOf(profile);
        // The profile carries the provider twice, as an IOR string and as an object reference;
        // both must lead to the same object.
        EXPECT_TRUE(provider->_is_equivalent(published));
        // In a pull connection the InPort is the caller, so it publishes no provider of its own.
        EXPECT_EQ(-1, entryIndex(profile.properties, "dataport.corba_cdr.inport_ior"));

        RTC::ConnectorProfileList_var inHeld = in->get_connector_profiles();
        RTC::ConnectorProfileList_var outHeld = out->get_connector_profiles();
        ASSERT_EQ(1u, inHeld->length());
        ASSERT_EQ(1u, outHeld->length());

        // In the second round inValue still holds the 4 read at the end of the first.
        inValue = RTC::TimedLong();
        EXPECT_FALSE(in->isNew()) << "nothing written yet";
        EXPECT_FALSE(in->read());
        EXPECT_EQ(RTC::InPortBase::RECV_EMPTY, in->getStatus(0));

        // With no buffer length given, 2 replaces 1 and 3 replaces 2 before anything is read, so
        // the loop gets one value and isNew() then turns false.
        write(1);
        write(2);
        write(3);
        EXPECT_EQ(std::vector<CORBA::Long>{3}, readWhileNew()) << "only the latest is handed out";
        EXPECT_TRUE(in->read()) << "and again while nothing newer is written";
        EXPECT_EQ(3, inValue.data);
        write(4);
        EXPECT_EQ(std::vector<CORBA::Long>{4}, readWhileNew());

        EXPECT_EQ(RTC::RTC_OK, in->disconnect(profile.connector_id));
        // The test's own reference outlives the connection, which is what lets it ask whether the
        // object behind it is gone.
        EXPECT_TRUE(provider->_non_existent()) << "the provider is deactivated at disconnect";
      }
  }

  TEST_F(PortPull, AnOutPortBufferLengthQueuesTheDataForTheReader)
  {
    connectPull({{"dataport.outport.buffer.length", "4"}});
    // Values 1 to 4 fill the slots, then 5 overwrites 1 and 6 overwrites 2; the rest come out in
    // the order written.
    for (CORBA::Long v = 1; v <= 6; ++v)
      write(v);
    EXPECT_EQ((std::vector<CORBA::Long>{3, 4, 5, 6}), readWhileNew())
      << "four slots, the oldest overwritten";
  }

  TEST_F(PortPull, PushAndPullConnectionsServeTheSameOutPort)
  {
    RTC::ConnectorProfile pull = connectPull();
    RTC::TimedLong pushedValue = RTC::TimedLong();
    // Declared after pushedValue, so the port is destroyed before the variable it is bound to.
    RTC::InPort<RTC::TimedLong> pushed("pushed", pushedValue);
    RTC::ConnectorProfile push =
      makeProfile({out->getPortRef(), pushed.getPortRef()}, defaultConnectorEntries());
    ASSERT_EQ(RTC::RTC_OK, connect(out->getPortRef(), push));

    // One write has to reach both readers. The push side uses the flush subscription and is
    // checked at once, without waiting for a sender thread.
    write(9);
    EXPECT_TRUE(pushed.isNew());
    EXPECT_TRUE(pushed.read());
    EXPECT_EQ(9, pushedValue.data);
    EXPECT_EQ(std::vector<CORBA::Long>{9}, readWhileNew());
  }

  // A receiver of another middleware calls get itself: what it receives.
  TEST_F(PortPull, TheOutPortProviderAnswersAReceiverThatCallsGet)
  {
    RTC::ConnectorProfile profile = connectPull();
    OpenRTM::OutPortCdr_var provider = outPortProviderOf(profile);
    OpenRTM::CdrData_var data;
    // An out sequence can't be null in the CORBA mapping, so get has to supply an empty one even
    // when it has no datum; the length is read from it next.
    EXPECT_EQ(OpenRTM::BUFFER_EMPTY, provider->get(data.out())) << "nothing written yet";
    EXPECT_EQ(0u, data->length());

    // The octets within each timestamp field all differ, so a wrong byte order would show: sec
    // must arrive as 04 03 02 01, and -2 as FE FF FF FF.
    outValue = timedLong(0x01020304, 0x0A0B0C0D, -2);
    out->write();
    const std::vector<CORBA::Octet> expected = marshalTimedLong(outValue, true);
    for (int repeat = 0; repeat < 2; ++repeat)
      {
        ASSERT_EQ(OpenRTM::PORT_OK, provider->get(data.out()));
        EXPECT_EQ(expected, std::vector<CORBA::Octet>(data->get_buffer(),
                                                      data->get_buffer() + data->length()))
          << "plain little-endian CDR from octet 0, the same datum on every get";
      }
  }

  // A sender of another middleware: an OutPortCdr object answering as
  // scripted, connected to our InPort alone.
  class ScriptedOutPortCdr : public POA_OpenRTM::OutPortCdr
  {
  public:
    typedef OpenRTM::OutPortCdr Interface;

    OpenRTM::PortStatus get(OpenRTM::CdrData_out data) override
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++calls;
      if (raise)
        throw CORBA::TRANSIENT();
      // The caller takes ownership of the new sequence. It is allocated for failure answers too,
      // because the out parameter must be set whenever get returns normally.
      data = new OpenRTM::CdrData(toCdrData(octets));
      return answer;
    }

    std::mutex mutex;
    int calls = 0;
    std::vector<CORBA::Octet> octets;
    OpenRTM::PortStatus answer = OpenRTM::PORT_OK;
    bool raise = false;
  };

  class PortPullFromAPeer : public PortPull
  {
  protected:
    PortPullFromAPeer() : peerRef(peer.ref()) {}

    // Our InPort alone in the profile, with the peer's provider already
    // published in it, as the peer's OutPort would have done.
    RTC::ReturnCode_t connectToPeer(const char* id = "")
    {
      RTC::ConnectorProfile profile = makeProfile({in->getPortRef()}, pullEntries(), id);
      CORBA::ULong n = profile.properties.length();
      // Growing the sequence keeps its entries: the three from pullEntries stay at 0 to 2 and the
      // IOR goes to index 3.
      profile.properties.length(n + 1);
      profile.properties[n].name = "dataport.corba_cdr.outport_ior";
      CORBA::String_var ior = testOrb()->object_to_string(peerRef);
      profile.properties[n].value <<= ior.in();
      return connect(in->getPortRef(), profile);
    }

    // Must stay declared before peerRef: members are initialised in declaration order, and the
    // constructor calls peer.ref() to fill peerRef.
    Served<ScriptedOutPortCdr> peer{testPOA()};
    OpenRTM::OutPortCdr_var peerRef;
  };

  TEST_F(PortPullFromAPeer, APeersDatumIsReadOnceAsNew)
  {
    ASSERT_EQ(RTC::RTC_OK, connectToPeer());
    peer->octets = marshalTimedLong(timedLong(5, 6, 77), true);
    // The script gives the same 77 to every get, so reading it just once as new depends on the
    // InPort recognising the repeat.
    EXPECT_EQ(std::vector<CORBA::Long>{77}, readWhileNew());
    EXPECT_TRUE(in->read());
    EXPECT_EQ(77, inValue.data);
    EXPECT_EQ(5u, inValue.tm.sec);
  }

  TEST_F(PortPullFromAPeer, APeersFailureKeepsTheLastValueAndTheConnection)
  {
    ASSERT_EQ(RTC::RTC_OK, connectToPeer());
    peer->octets = marshalTimedLong(timedLong(5, 6, 77), true);
    // Leaves 77 in inValue, the value that each failing case below must preserve.
    ASSERT_TRUE(in->read());

    struct Case
    {
      const char* name;
      OpenRTM::PortStatus answer;
      std::vector<CORBA::Octet> octets;
      RTC::InPortBase::Enum status;
    };
    // The last two cases answer PORT_OK, yet a TimedLong takes 12 octets, so 0 or 3 can't be
    // decoded and the InPort reports PORT_ERROR.
    const std::vector<Case> cases = {
      {"PORT_ERROR", OpenRTM::PORT_ERROR, {}, RTC::InPortBase::PORT_ERROR},
      {"BUFFER_EMPTY", OpenRTM::BUFFER_EMPTY, {}, RTC::InPortBase::RECV_EMPTY},
      {"BUFFER_TIMEOUT", OpenRTM::BUFFER_TIMEOUT, {}, RTC::InPortBase::RECV_TIMEOUT},
      {"BUFFER_FULL, meaningless for get",
       OpenRTM::BUFFER_FULL,
       {},
       RTC::InPortBase::UNKNOWN_ERROR},
      {"UNKNOWN_ERROR", OpenRTM::UNKNOWN_ERROR, {}, RTC::InPortBase::UNKNOWN_ERROR},
      {"PORT_OK without data", OpenRTM::PORT_OK, {}, RTC::InPortBase::PORT_ERROR},
      {"PORT_OK with a truncated datum", OpenRTM::PORT_OK, {1, 2, 3}, RTC::InPortBase::PORT_ERROR},
    };
    for (const Case& c : cases)
      {
        peer->answer = c.answer;
        peer->octets = c.octets;
        EXPECT_FALSE(in->isNew()) << c.name;
        EXPECT_FALSE(in->read()) << c.name;
        EXPECT_EQ(c.status, in->getStatus(0)) << c.name;
        EXPECT_EQ(77, inValue.data) << c.name << ": the bound value is untouched";
        RTC::ConnectorProfileList_var held = in->get_connector_profiles();
        EXPECT_EQ(1u, held->length()) << c.name << ": the connection is kept";
      }

    peer->answer = OpenRTM::PORT_OK;
    // 78 differs from the 77 kept so far, so it can only come from a fresh get.
    peer->octets = marshalTimedLong(timedLong(5, 6, 78), true);
    EXPECT_EQ(std::vector<CORBA::Long>{78}, readWhileNew())
      << "it reads again once the peer recovers";
  }

  TEST_F(PortPullFromAPeer, APeerThatRaisesIsDisconnectedByReadAndByIsNew)
  {
    ASSERT_EQ(RTC::RTC_OK, connectToPeer());
    // Unlike a bad status, which keeps the connection, an exception from get must drop it, while
    // the status stays readable afterwards.
    peer->raise = true;
    EXPECT_FALSE(in->read());
    EXPECT_EQ(RTC::InPortBase::CONNECTION_LOST, in->getStatus(0));
    RTC::ConnectorProfileList_var held = in->get_connector_profiles();
    EXPECT_EQ(0u, held->length());
    EXPECT_TRUE(in->connectors().empty());

    // raise is still set, so the new connection meets the same exception, this time through
    // isNew().
    ASSERT_EQ(RTC::RTC_OK, connectToPeer());
    EXPECT_FALSE(in->isNew());
    EXPECT_TRUE(in->connectors().empty()) << "a reader that only asks isNew() drops it too";
  }

  TEST_F(PortPullFromAPeer, AProfileWithoutAnOutPortProviderIsRefused)
  {
    RTC::ConnectorProfile profile = makeProfile({in->getPortRef()}, pullEntries());
    EXPECT_EQ(RTC::BAD_PARAMETER, connect(in->getPortRef(), profile));
    EXPECT_TRUE(in->connectors().empty());

    RTC::ConnectorProfile wrongType = makeProfile({in->getPortRef()}, pullEntries());
    CORBA::ULong n = wrongType.properties.length();
    wrongType.properties.length(n + 1);
    wrongType.properties[n].name = "dataport.corba_cdr.outport_ior";
    // A well-formed reference to a live object, but a PortService, so only the check of its
    // interface can refuse it.
    CORBA::String_var portIor = testOrb()->object_to_string(out->getPortRef());
    wrongType.properties[n].value <<= portIor.in();
    EXPECT_EQ(RTC::BAD_PARAMETER, connect(in->getPortRef(), wrongType))
      << "a reference that is no OutPortCdr";
    EXPECT_TRUE(in->connectors().empty());
  }
} // namespace
