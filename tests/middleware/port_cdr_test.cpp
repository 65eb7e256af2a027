// The octets inside CdrData: what the InPort accepts from a sender and
// what the OutPort sends to a receiver.
#include "port_test_fixture.h"

using namespace port_test;

namespace
{
  class PortCdr : public TimedLongPorts
  {
  protected:
    // A connection whose InPortCdr object the test calls directly.
    OpenRTM::InPortCdr_ptr connectWithEndian(const char* endian)
    {
      StringEntries entries = defaultConnectorEntries();
      // A null pointer leaves the property out altogether. That differs from an empty string,
      // which is sent and makes the connection fail as unsupported.
      if (endian != nullptr)
        entries.emplace_back("dataport.serializer.cdr.endian", endian);
      RTC::ConnectorProfile profile = profileFor(entries);
      // EXPECT is used because ASSERT needs a function returning void. The call fills in the
      // profile, from which providerOf then takes the InPort's object.
      EXPECT_EQ(RTC::RTC_OK, connect(out->getPortRef(), profile));
      // Callers keep the result in an InPortCdr_var, which releases the reference.
      return providerOf(profile);
    }
  };

  struct EndianCase
  {
    // The endian property as requested, or null to leave it out of the profile.
    const char* property;
    // The order the two ports must settle on, and so the order in which the test marshals the
    // octets.
    bool littleOnTheWire;
  };

  // GoogleTest calls this to show the parameter. The null case is handled apart because streaming
  // a null character pointer is undefined.
  void PrintTo(const EndianCase& c, std::ostream* os)
  {
    if (c.property == nullptr)
      *os << "endian unset";
    else
      *os << "endian \"" << c.property << '"';
  }

  class PortCdrByteOrder : public PortCdr, public ::testing::WithParamInterface<EndianCase>
  {
  };

  TEST_P(PortCdrByteOrder, OctetsDecodeInTheNegotiatedOrder)
  {
    OpenRTM::InPortCdr_var provider = connectWithEndian(GetParam().property);
    // Every octet of the two time fields is different, so a wrong order cannot go unnoticed:
    // 0x01020304 would come out as 0x04030201. The negative value checks the sign as well.
    RTC::TimedLong sent = timedLong(0x01020304, 0x0A0B0C0D, -5);
    EXPECT_EQ(OpenRTM::PORT_OK,
              provider->put(toCdrData(marshalTimedLong(sent, GetParam().littleOnTheWire))));
    ASSERT_TRUE(in->read());
    EXPECT_EQ(sent.tm.sec, inValue.tm.sec);
    EXPECT_EQ(sent.tm.nsec, inValue.tm.nsec);
    EXPECT_EQ(-5, inValue.data);
  }

  // The first order in the list wins, so "big,little" means big endian. Blanks around a name and
  // its letter case do not matter, and an absent property means little endian.
  INSTANTIATE_TEST_SUITE_P(Orders, PortCdrByteOrder,
                           ::testing::Values(EndianCase{nullptr, true}, EndianCase{"little", true},
                                             EndianCase{" Little , big", true},
                                             EndianCase{"big,little", false},
                                             EndianCase{"BIG", false}));

  // The octets are written out by hand so that the check does not lean on marshalTimedLong, which
  // could share a mistake with the port's decoder.
  TEST_F(PortCdr, HandWrittenLittleEndianOctetsAreAccepted)
  {
    OpenRTM::InPortCdr_var provider = connectWithEndian(nullptr);
    // tm.sec, tm.nsec, data: three longs from octet 0, no header.
    std::vector<CORBA::Octet> octets = {0x04, 0x03, 0x02, 0x01, 0x0d, 0x0c,
                                        0x0b, 0x0a, 0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(OpenRTM::PORT_OK, provider->put(toCdrData(octets)));
    ASSERT_TRUE(in->read());
    EXPECT_EQ(0x01020304u, inValue.tm.sec);
    EXPECT_EQ(0x0A0B0C0Du, inValue.tm.nsec);
    // The last four octets, fe ff ff ff, read from the low end give 0xfffffffe, which is -2 as a
    // signed long.
    EXPECT_EQ(-2, inValue.data);
  }

  struct BadDatumCase
  {
    const char* name;
    std::vector<CORBA::Octet> octets;
  };

  void PrintTo(const BadDatumCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class PortCdrBadDatum : public PortCdr, public ::testing::WithParamInterface<BadDatumCase>
  {
  };

  TEST_P(PortCdrBadDatum, IsRefusedWithoutDisturbingThePort)
  {
    OpenRTM::InPortCdr_var provider = connectWithEndian(nullptr);
    EXPECT_EQ(OpenRTM::PORT_ERROR, provider->put(toCdrData(GetParam().octets)));
    // A refused datum must leave no trace: neither the new-data flag nor a stored value that read
    // could deliver.
    EXPECT_FALSE(in->isNew());
    EXPECT_FALSE(in->read()) << "nothing was ever stored";

    // The same connection then carries a good datum, which shows that the refusal did not close or
    // jam it.
    RTC::TimedLong good = timedLong(1, 2, 3);
    EXPECT_EQ(OpenRTM::PORT_OK, provider->put(toCdrData(marshalTimedLong(good, true))));
    ASSERT_TRUE(in->read());
    EXPECT_EQ(3, inValue.data);
  }

  // A TimedLong takes 12 octets: four each for tm.sec, tm.nsec and data. The truncated case has
  // seven and so breaks off inside tm.nsec.
  INSTANTIATE_TEST_SUITE_P(
    Cases, PortCdrBadDatum,
    ::testing::Values(BadDatumCase{"Empty", {}},
                      BadDatumCase{"Truncated", {0x04, 0x03, 0x02, 0x01, 0x0d, 0x0c, 0x0b}},
                      BadDatumCase{"OneOctet", {0x01}}));

  // A sequence whose element count claims more than the octets hold.
  TEST(PortCdrSequence, AnOverlongElementCountIsRefused)
  {
    // Called for its side effect: the ORB has to exist before the ports are created.
    testPOA();
    RTC::TimedLongSeq inValue;
    RTC::TimedLongSeq outValue;
    RTC::InPort<RTC::TimedLongSeq> in("in", inValue);
    RTC::OutPort<RTC::TimedLongSeq> out("out", outValue);
    RTC::ConnectorProfile profile =
      makeProfile({out.getPortRef(), in.getPortRef()}, defaultConnectorEntries());
    ASSERT_EQ(RTC::RTC_OK, out.connect(profile));
    CORBA::Object_var obj = testOrb()->string_to_object(
      stringEntry(profile.properties, "dataport.corba_cdr.inport_ior").c_str());
    OpenRTM::InPortCdr_var provider = OpenRTM::InPortCdr::_narrow(obj);

    // The count 40 42 0f 00 is 0x000f4240, or 1000000 elements, which would need 4000000 octets
    // where only four remain. The count has to be checked against what is left before it is
    // believed.
    std::vector<CORBA::Octet> claimsMillion = {0,    0,    0,    0,    0, 0, 0, 0, // tm
                                               0x40, 0x42, 0x0f, 0x00,  // 1000000 elements
                                               0x07, 0x00, 0x00, 0x00}; // but one present
    EXPECT_EQ(OpenRTM::PORT_ERROR, provider->put(toCdrData(claimsMillion)));

    // The row breaks do not follow the fields. There are eight octets of tm, then the count 2,
    // then the elements 7 and 8 at four octets each: 20 octets in all, with nothing missing.
    std::vector<CORBA::Octet> twoElements = {0, 0, 0,    0, 0, 0, 0,    0, 0x02, 0,
                                             0, 0, 0x07, 0, 0, 0, 0x08, 0, 0,    0};
    EXPECT_EQ(OpenRTM::PORT_OK, provider->put(toCdrData(twoElements)));
    ASSERT_TRUE(in.read());
    ASSERT_EQ(2u, inValue.data.length());
    EXPECT_EQ(7, inValue.data[0]);
    EXPECT_EQ(8, inValue.data[1]);
  }

  // put checks a datum without copying its bulk data (a block of 4096
  // octets or more is only checked for presence and its last octet read):
  // the check must still refuse what reading would refuse, right at the
  // edges of a large block, and reading must still deliver every octet.
  template <class DataType>
  std::vector<CORBA::Octet> marshalLittle(const DataType& value)
  {
    cdrMemoryStream cdr;
    // The argument states the wanted order, true for little endian, and is not a request to swap.
    // The octets are therefore the same on any host.
    cdr.setByteSwapFlag(true);
    value >>= cdr;
    const auto* begin = static_cast<const CORBA::Octet*>(cdr.bufPtr());
    // Copied out because the buffer belongs to the stream, which is destroyed on return.
    return std::vector<CORBA::Octet>(begin, begin + cdr.bufSize());
  }

  // An OutPort connected to an InPort, and the InPortCdr object the test
  // puts into directly.
  template <class DataType>
  struct ConnectedPorts
  {
    ConnectedPorts()
    {
      RTC::ConnectorProfile profile =
        makeProfile({out.getPortRef(), in.getPortRef()}, defaultConnectorEntries());
      // A constructor cannot use ASSERT, which returns from the function, so a failed connect is
      // recorded here and shows again in the tests' puts.
      EXPECT_EQ(RTC::RTC_OK, out.connect(profile));
      CORBA::Object_var obj = testOrb()->string_to_object(
        stringEntry(profile.properties, "dataport.corba_cdr.inport_ior").c_str());
      provider = OpenRTM::InPortCdr::_narrow(obj);
    }

    PortableServer::POA_ptr poa = testPOA(); // the ORB before any port
    // The values are declared before the ports that are bound to them, so they are built first and
    // outlive the ports.
    DataType inValue = DataType();
    DataType outValue = DataType();
    RTC::InPort<DataType> in{"in", inValue};
    RTC::OutPort<DataType> out{"out", outValue};
    OpenRTM::InPortCdr_var provider;
  };

  TEST(PortCdrBulkData, LongStringsAreCheckedToTheirTerminator)
  {
    ConnectedPorts<RTC::TimedString> ports;
    // The string length in CDR counts the terminator, so these texts make blocks of 4095, 4096,
    // 4097 and 100001 octets: one below the limit of 4096, one exactly on it and two above.
    for (std::size_t characters : {4094u, 4095u, 4096u, 100000u})
      {
        SCOPED_TRACE(characters);
        RTC::TimedString sent;
        const std::string text(characters, 'x');
        sent.data = text.c_str();
        std::vector<CORBA::Octet> octets = marshalLittle(sent);

        // The string is the last field, so the last octet of the datum is its terminator.
        // Overwriting it keeps all the lengths right and leaves the terminator as the one thing
        // wrong.
        std::vector<CORBA::Octet> unterminated = octets;
        unterminated.back() = 'y';
        EXPECT_EQ(OpenRTM::PORT_ERROR, ports.provider->put(toCdrData(unterminated)));
        // Here the length claims one octet more than is present, the smallest possible shortage.
        std::vector<CORBA::Octet> cut(octets.begin(), octets.end() - 1);
        EXPECT_EQ(OpenRTM::PORT_ERROR, ports.provider->put(toCdrData(cut)));
        EXPECT_FALSE(ports.in.isNew());

        EXPECT_EQ(OpenRTM::PORT_OK, ports.provider->put(toCdrData(octets)));
        ASSERT_TRUE(ports.in.read());
        EXPECT_EQ(text, static_cast<const char*>(ports.inValue.data));
      }
  }

  TEST(PortCdrBulkData, LargeOctetSequencesArriveWhole)
  {
    ConnectedPorts<RTC::TimedOctetSeq> ports;
    RTC::TimedOctetSeq sent;
    sent.data.length(1 << 20);
    // The i / 251 term keeps the pattern from repeating every 256 octets: octet 0 is 0, while
    // octet 256 is 256 * 7 + 1 = 1793, stored as 1. A block delivered twice or at a shifted place
    // therefore shows in the comparison.
    for (CORBA::ULong i = 0; i < sent.data.length(); ++i)
      sent.data[i] = static_cast<CORBA::Octet>(i * 7 + i / 251);
    const std::vector<CORBA::Octet> octets = marshalLittle(sent);
    std::vector<CORBA::Octet> cut(octets.begin(), octets.end() - 1);
    EXPECT_EQ(OpenRTM::PORT_ERROR, ports.provider->put(toCdrData(cut)));

    EXPECT_EQ(OpenRTM::PORT_OK, ports.provider->put(toCdrData(octets)));
    ASSERT_TRUE(ports.in.read());
    ASSERT_EQ(sent.data.length(), ports.inValue.data.length());
    // The lengths were asserted equal just before, so the comparison stays inside both buffers.
    EXPECT_EQ(
      0, std::memcmp(sent.data.get_buffer(), ports.inValue.data.get_buffer(), sent.data.length()));
  }

  // The OutPort connected to a scripted receiver named only by its IOR.
  class PortCdrSender : public TimedLongPorts
  {
  protected:
    PortCdrSender()
    {
      OpenRTM::InPortCdr_var ref = receiver.ref();
      CORBA::String_var ior = testOrb()->object_to_string(ref);
      StringEntries entries = defaultConnectorEntries();
      entries.emplace_back("dataport.corba_cdr.inport_ior", ior.in());
      // The port list names the OutPort alone. The receiver is known purely from the IOR entry, so
      // no InPort takes part in the connect.
      RTC::ConnectorProfile profile = makeProfile({out->getPortRef()}, entries);
      EXPECT_EQ(RTC::RTC_OK, out->connect(profile));
      connectorId = profile.connector_id;
    }

    Served<RecordingInPortCdr> receiver{testPOA()};
    std::string connectorId;
  };

  TEST_F(PortCdrSender, SendsLittleEndianPlainCdrOncePerWrite)
  {
    outValue = timedLong(0x01020304, 0x0A0B0C0D, -2);
    ASSERT_TRUE(out->write());
    outValue.data = 9;
    ASSERT_TRUE(out->write());
    // The list is read without waiting because on this connection write has delivered the datum by
    // the time it returns.
    ASSERT_EQ(2u, receiver->received.size());
    EXPECT_EQ((std::vector<CORBA::Octet>{0x04, 0x03, 0x02, 0x01, 0x0d, 0x0c, 0x0b, 0x0a, 0xfe, 0xff,
                                         0xff, 0xff}),
              receiver->received[0]);
    // Octet 8 is the low octet of data, after four octets each for tm.sec and tm.nsec.
    EXPECT_EQ(0x09, receiver->received[1][8]);
  }

  struct AnswerCase
  {
    const char* name;
    OpenRTM::PortStatus answer;
    // The receiver raises an exception instead of answering, so the answer field has no bearing on
    // such a case.
    bool raise;
    RTC::DataPortStatus::Enum status;
    // Whether the OutPort still holds the connection after the write.
    bool connectionKept;
  };

  void PrintTo(const AnswerCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class PortCdrSenderAnswer : public PortCdrSender, public ::testing::WithParamInterface<AnswerCase>
  {
  };

  TEST_P(PortCdrSenderAnswer, EveryAnswerMapsToAStatus)
  {
    const AnswerCase& c = GetParam();
    receiver->answer = c.answer;
    receiver->raise = c.raise;
    outValue = timedLong(1, 1, 1);
    EXPECT_EQ(c.status == RTC::DataPortStatus::PORT_OK, out->write());
    // The status stays readable at index 0 even in the case where the write has dropped the
    // connection.
    EXPECT_EQ(c.status, out->getStatus(0));
    EXPECT_EQ((RTC::DataPortStatusList{c.status}), out->getStatusList());
    RTC::ConnectorProfileList_var held = out->get_connector_profiles();
    EXPECT_EQ(c.connectionKept ? 1u : 0u, held->length());
  }

  // Any answer, even an error, proves that the receiver is alive, so the connection is kept; just
  // the exception ends it. BUFFER_EMPTY has no matching send status and becomes UNKNOWN_ERROR.
  INSTANTIATE_TEST_SUITE_P(
    Answers, PortCdrSenderAnswer,
    ::testing::Values(
      AnswerCase{"Ok", OpenRTM::PORT_OK, false, RTC::DataPortStatus::PORT_OK, true},
      AnswerCase{"PortError", OpenRTM::PORT_ERROR, false, RTC::DataPortStatus::PORT_ERROR, true},
      AnswerCase{"Full", OpenRTM::BUFFER_FULL, false, RTC::DataPortStatus::SEND_FULL, true},
      AnswerCase{"Timeout", OpenRTM::BUFFER_TIMEOUT, false, RTC::DataPortStatus::SEND_TIMEOUT,
                 true},
      AnswerCase{"Empty", OpenRTM::BUFFER_EMPTY, false, RTC::DataPortStatus::UNKNOWN_ERROR, true},
      AnswerCase{"Unknown", OpenRTM::UNKNOWN_ERROR, false, RTC::DataPortStatus::UNKNOWN_ERROR,
                 true},
      AnswerCase{"Raises", OpenRTM::PORT_OK, true, RTC::DataPortStatus::CONNECTION_LOST, false}));

  TEST(PortCdrSenderProfile, AnInvalidReceiverReferenceIsABadParameter)
  {
    testPOA();
    RTC::TimedLong value;
    RTC::OutPort<RTC::TimedLong> out("out", value);
    // The first text cannot be decoded as a reference at all. The second is well formed but leads
    // to no object, so the receiver has to be found unusable while connecting and not at the first
    // write.
    for (const char* ior : {"IOR:nonsense", "corbaloc::127.0.0.1:1/none"})
      {
        StringEntries entries = defaultConnectorEntries();
        entries.emplace_back("dataport.corba_cdr.inport_ior", ior);
        RTC::ConnectorProfile profile = makeProfile({out.getPortRef()}, entries);
        EXPECT_EQ(RTC::BAD_PARAMETER, out.connect(profile)) << ior;
        EXPECT_TRUE(out.connectors().empty());
      }
    // Neither an InPort in the port list nor an IOR entry: there is nothing to send to.
    RTC::ConnectorProfile noReceiver = makeProfile({out.getPortRef()}, defaultConnectorEntries());
    EXPECT_EQ(RTC::BAD_PARAMETER, out.connect(noReceiver));
  }
} // namespace
