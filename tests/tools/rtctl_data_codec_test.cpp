// What echo prints and inject sends: data of the standard types and the
// image header decoded from CDR as a port receives it, values read from the
// command line, and the time stamp hz reads from any datum.
#include <gtest/gtest.h>

#include <omniORB4/CORBA.h>

#include "BasicDataType.hh"
#include "Timed_cvMat.hh"
#include "rtctl/DataCodec.h"

namespace
{

  using rtctl::Stamp;

  // The ORB registers the code sets that characters are marshalled with.
  class OrbEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      // ORB_init takes argc by reference, so it needs a variable even though there are no
      // arguments to pass.
      int argc = 0;
      m_orb = CORBA::ORB_init(argc, nullptr);
    }
    // destroy shuts the ORB down after the last test; the ORB_var then releases the reference that
    // is left.
    void TearDown() override { m_orb->destroy(); }

  private:
    CORBA::ORB_var m_orb;
  };

  // Registered while static objects are initialised, hence before the tests run. googletest takes
  // ownership of the environment and deletes it, so nothing here may do so.
  const ::testing::Environment* const orbEnvironment =
    ::testing::AddGlobalTestEnvironment(new OrbEnvironment);

  // Marshals a value with the operator generated from its IDL. The bytes are copied into the
  // vector because the stream's buffer ends with the function.
  template <typename T>
  std::vector<unsigned char> marshalled(T& value)
  {
    cdrMemoryStream out;
    value >>= out;
    const unsigned char* begin = static_cast<const unsigned char*>(out.bufPtr());
    return {begin, begin + out.bufSize()};
  }

  // A value as typed on the command line and as printed again. The two may differ, as "0x10" and
  // "16" do.
  struct RoundTrip
  {
    const char* type;
    const char* value;
    const char* printed; // after the stamp
  };

  // Takes each row through encodeDatum, leadingStamp and formatDatum, so both directions of the
  // codec have to agree on the layout.
  TEST(DataCodec, InjectedValuesPrintBackForEveryStandardType)
  {
    // Types are accepted by full identifier or by short name. The integer rows include the ends of
    // their ranges, such as -32768 and 65535. In sequences the blanks after a comma are dropped,
    // but those inside an item stay, as in "b c". Empty text is an empty string for TimedString
    // and no items at all for a sequence.
    const RoundTrip cases[] = {
      {"IDL:RTC/TimedLong:1.0", "-42", "-42"},
      {"TimedLong", "0x10", "16"},
      {"IDL:RTC/TimedShort:1.0", "-32768", "-32768"},
      {"IDL:RTC/TimedUShort:1.0", "65535", "65535"},
      {"IDL:RTC/TimedULong:1.0", "4294967295", "4294967295"},
      {"IDL:RTC/TimedState:1.0", "3", "3"},
      {"IDL:RTC/TimedDouble:1.0", "3.25", "3.25"},
      {"IDL:RTC/TimedDouble:1.0", "0.1", "0.1"},
      {"IDL:RTC/TimedFloat:1.0", "-1.5e3", "-1500"},
      {"IDL:RTC/TimedChar:1.0", "x", "x"},
      {"IDL:RTC/TimedBoolean:1.0", "true", "true"},
      {"IDL:RTC/TimedBoolean:1.0", "0", "false"},
      {"IDL:RTC/TimedOctet:1.0", "255", "255"},
      {"IDL:RTC/TimedString:1.0", "hello world", "hello world"},
      {"IDL:RTC/TimedString:1.0", "", ""},
      {"IDL:RTC/TimedLongSeq:1.0", "1, 2,3", "[1, 2, 3]"},
      {"IDL:RTC/TimedLongSeq:1.0", "", "[]"},
      {"IDL:RTC/TimedDoubleSeq:1.0", "0.5,-2", "[0.5, -2]"},
      {"IDL:RTC/TimedStringSeq:1.0", "a,b c", "[a, b c]"},
      {"IDL:RTC/TimedBooleanSeq:1.0", "true,false", "[true, false]"},
      {"IDL:RTC/TimedOctetSeq:1.0", "0,128", "[0, 128]"},
      {"IDL:RTC/TimedCharSeq:1.0", "a,b", "[a, b]"},
      {"IDL:RTC/TimedShortSeq:1.0", "-1", "[-1]"},
      {"IDL:RTC/TimedUShortSeq:1.0", "7", "[7]"},
      {"IDL:RTC/TimedULongSeq:1.0", "8", "[8]"},
      {"IDL:RTC/TimedFloatSeq:1.0", "0.25", "[0.25]"},
    };
    // Five nanoseconds show that the fraction is padded to nine digits: it must print as
    // .000000005, not as .5.
    const Stamp stamp{1700000000, 5};
    for (const RoundTrip& c : cases)
      {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        const auto encoded = rtctl::encodeDatum(c.type, c.value, stamp);
        ASSERT_TRUE(encoded.ok()) << encoded.error();
        const auto stampRead = rtctl::leadingStamp(encoded.value());
        ASSERT_TRUE(stampRead);
        EXPECT_EQ(1700000000u, stampRead->sec);
        EXPECT_EQ(5u, stampRead->nsec);
        const auto printed = rtctl::formatDatum(c.type, encoded.value());
        ASSERT_TRUE(printed.ok()) << printed.error();
        EXPECT_EQ(std::string("1700000000.000000005 ") + c.printed, printed.value());
      }
  }

  // The wanted text is a part of the message, not the whole. Limits follow the target type: 40000
  // is above the 32767 of a short, and 1e39 is above the largest float. Nothing between two commas
  // is a bad integer, unlike a wholly empty sequence. The module counts too: TimedLong of "Other"
  // is not the one of RTC.
  TEST(DataCodec, BadValuesAndTypesAreNamed)
  {
    const struct
    {
      const char* type;
      const char* value;
      const char* named;
    } cases[] = {
      {"IDL:RTC/TimedShort:1.0", "40000", "'40000' is out of range"},
      {"IDL:RTC/TimedLong:1.0", "12abc", "'12abc' is not an integer"},
      {"IDL:RTC/TimedULong:1.0", "-1", "'-1' is negative"},
      {"IDL:RTC/TimedOctet:1.0", "256", "'256' is out of range"},
      {"IDL:RTC/TimedDouble:1.0", "fast", "'fast' is not a number"},
      {"IDL:RTC/TimedFloat:1.0", "1e39", "'1e39' is out of range"},
      {"IDL:RTC/TimedBoolean:1.0", "yes please", "neither true nor false"},
      {"IDL:RTC/TimedChar:1.0", "ab", "'ab' is not one character"},
      {"IDL:RTC/TimedLongSeq:1.0", "1,,2", "'' is not an integer"},
      {"IDL:RTC/Timed_cvMat:1.0", "1", "cannot send data of type"},
      {"IDL:RTC/TimedWString:1.0", "x", "cannot send data of type"},
      {"IDL:Other/TimedLong:1.0", "1", "cannot send data of type"},
    };
    for (const auto& c : cases)
      {
        const auto encoded = rtctl::encodeDatum(c.type, c.value, Stamp{});
        ASSERT_FALSE(encoded.ok()) << c.type << " " << c.value;
        EXPECT_NE(std::string::npos, encoded.error().find(c.named)) << encoded.error();
      }
  }

  // An image can be printed but not injected, so the datum is built and marshalled here. The same
  // object serves both forms, and fields not set again keep their values.
  TEST(DataCodec, ImageHeaderInlineAndShared)
  {
    RTC::Timed_cvMat image;
    image.tm.sec = 12;
    image.tm.nsec = 340000000;
    image.data.data_type = "bgr8";
    // OpenCV packs the depth and the channel count into the type: 16 is depth 0 (8-bit unsigned)
    // plus 8 times (3 - 1), which prints as CV_8UC3.
    image.data.mat_type = 16;
    image.data.width = 2;
    image.data.height = 1;
    image.data.bpp = 24;
    image.data.is_shared = false;
    image.data.name = "";
    image.data.memory_index = -1;
    image.data.length = 0;
    // Two pixels of three bytes. The length field is 0, so the "inline 6 bytes" expected below
    // comes from the size of this sequence.
    image.data.data.length(6);
    auto printed = rtctl::formatDatum("IDL:RTC/Timed_cvMat:1.0", marshalled(image));
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ("12.340000000 2x1 CV_8UC3 bpp 24 inline 6 bytes", printed.value());

    image.data.is_shared = true;
    image.data.name = "imgsend_7";
    image.data.memory_index = 3;
    image.data.length = 6;
    // With the pixels in shared memory the sequence is empty, and the printed length of 6 comes
    // from the length field.
    image.data.data.length(0);
    image.data.mat_type = 2; // CV_16UC1
    printed = rtctl::formatDatum("Timed_cvMat", marshalled(image));
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ("12.340000000 2x1 CV_16UC1 bpp 24 shared segment imgsend_7 object data_idx3 length 6",
              printed.value());

    // A truncated datum is reported, not printed as garbage.
    std::vector<unsigned char> cut = marshalled(image);
    // Twenty bytes hold the whole stamp but end within the image header.
    cut.resize(20);
    EXPECT_FALSE(rtctl::formatDatum("Timed_cvMat", cut).ok());
    // The stamp is two 4-byte numbers, so seven bytes are one too few.
    EXPECT_FALSE(rtctl::leadingStamp(std::vector<unsigned char>(7)));
  }

  TEST(DataCodec, ControlCharactersPrintEscapedOnOneLine)
  {
    RTC::TimedString text;
    text.tm.sec = 1;
    text.tm.nsec = 0;
    // The newline must come out as \x0a, which keeps the datum on one line. The backslash is
    // escaped as well, as \x5c, so that one in the data cannot be mistaken for the start of an
    // escape.
    text.data = "a\nb\\";
    const auto printed = rtctl::formatDatum("TimedString", marshalled(text));
    ASSERT_TRUE(printed.ok());
    EXPECT_EQ("1.000000000 a\\x0ab\\x5c", printed.value());
  }

} // namespace
