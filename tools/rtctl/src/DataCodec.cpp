/*
 * Converts between CDR-encoded data-port values and one-line texts. A static table pairs a type
 * name with a function that prints and, where supported, one that encodes; findCodec accepts a
 * short name or an RTC repository id and looks it up there. formatDatum unmarshals octets and
 * prints the time stamp with the value, while encodeDatum parses a text, adds a stamp and marshals
 * little-endian. Parsers report a bad text by throwing BadValue, which encodeDatum turns into a
 * failed Result. Both directions set byte order and code set on the stream before the codec runs.
 */
#include "rtctl/DataCodec.h"

#include <omniORB4/CORBA.h>

#include "BasicDataType.hh"
#include "Timed_cvMat.hh"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "detail/DataStreamCodeSet.h"

namespace rtctl
{
  namespace
  {

    using Octets = std::vector<unsigned char>;

    // A value text that does not fit the type; the message names the text.
    struct BadValue : std::runtime_error
    {
      using std::runtime_error::runtime_error;
    };

    std::string quoted(const std::string& text)
    {
      return "'" + text + "'";
    }

    // --- element texts ---------------------------------------------------------

    template <typename Number>
    std::string numberText(Number value)
    {
      // digits10 keeps to the decimal digits the type holds reliably, 6 for float and 15 for
      // double, so a float 0.1 prints as 0.1 and not as 0.100000001.
      std::ostringstream text;
      text << std::setprecision(std::numeric_limits<Number>::digits10) << value;
      return text.str();
    }

    std::string integerText(long long value)
    {
      return std::to_string(value);
    }
    // Octets come through here too: widened to an integer, the octet 65 prints as 65 and not as
    // the letter A.
    std::string unsignedText(unsigned long long value)
    {
      return std::to_string(value);
    }
    std::string booleanText(CORBA::Boolean value)
    {
      return value ? "true" : "false";
    }

    // Printable ASCII as it is; other bytes as \xNN, so every datum is one line.
    std::string escapedText(const char* text)
    {
      std::string out;
      for (const char* c = text ? text : ""; *c; ++c)
        {
          // Without the unsigned cast a byte such as 0xe9 would be negative where char is signed,
          // and %02x would then print it sign-extended.
          const unsigned char byte = static_cast<unsigned char>(*c);
          if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            {
              out += *c;
            }
          else
            {
              char escape[8];
              std::snprintf(escape, sizeof escape, "\\x%02x", byte);
              out += escape;
            }
        }
      return out;
    }

    std::string charText(CORBA::Char value)
    {
      const char text[2] = {static_cast<char>(value), '\0'};
      return escapedText(text);
    }

    // --- element parsers -------------------------------------------------------

    std::string trimmed(const std::string& text)
    {
      const std::size_t first = text.find_first_not_of(" \t");
      if (first == std::string::npos)
        return {};
      return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // Base 0 lets the prefix choose the radix: 0x10 is 16 and 010 is 8. The value is held as long
    // long and checked against the limits of Integer before the final cast, so 300 for an octet is
    // refused instead of becoming 44.
    template <typename Integer>
    Integer parseInteger(const std::string& text)
    {
      const std::string item = trimmed(text);
      errno = 0;
      char* end = nullptr;
      const bool isSigned = std::numeric_limits<Integer>::is_signed;
      // strtoull accepts a minus sign and wraps the result, so -1 has to be refused before the
      // conversion.
      if (!isSigned && item.find('-') != std::string::npos)
        throw BadValue(quoted(item) + " is negative");
      const long long value = isSigned
                                ? std::strtoll(item.c_str(), &end, 0)
                                : static_cast<long long>(std::strtoull(item.c_str(), &end, 0));
      // A conversion that stops early leaves end on the first unread character, which rejects
      // texts such as 12abc. The empty text needs its own test because nothing is left unread
      // there.
      if (item.empty() || *end != '\0')
        throw BadValue(quoted(item) + " is not an integer");
      const bool fits = isSigned
                          ? value >= static_cast<long long>(std::numeric_limits<Integer>::min()) &&
                              value <= static_cast<long long>(std::numeric_limits<Integer>::max())
                          : static_cast<unsigned long long>(value) <=
                              static_cast<unsigned long long>(std::numeric_limits<Integer>::max());
      if (errno == ERANGE || !fits)
        throw BadValue(quoted(item) + " is out of range");
      return static_cast<Integer>(value);
    }

    template <typename Real>
    Real parseReal(const std::string& text)
    {
      const std::string item = trimmed(text);
      char* end = nullptr;
      errno = 0;
      const double value = std::strtod(item.c_str(), &end);
      if (item.empty() || *end != '\0')
        throw BadValue(quoted(item) + " is not a number");
      // ERANGE covers what a double cannot hold; the second test covers what fits a double but not
      // Real, such as 1e39 for a float. Infinity and NaN skip that test, so the texts inf and nan
      // are accepted.
      if (errno == ERANGE ||
          (std::isfinite(value) && std::abs(value) > std::numeric_limits<Real>::max()))
        throw BadValue(quoted(item) + " is out of range");
      return static_cast<Real>(value);
    }

    CORBA::Boolean parseBoolean(const std::string& text)
    {
      const std::string item = trimmed(text);
      if (item == "true" || item == "1")
        return 1;
      if (item == "false" || item == "0")
        return 0;
      throw BadValue(quoted(item) + " is neither true nor false");
    }

    // The text is not trimmed, so a single space counts as a character. In a sequence, "a,b" gives
    // two characters, but "a, b" is refused because its second item is a space and b.
    CORBA::Char parseChar(const std::string& text)
    {
      if (text.size() != 1)
        throw BadValue(quoted(text) + " is not one character");
      return static_cast<CORBA::Char>(text[0]);
    }

    std::string parseString(const std::string& text)
    {
      return text;
    }

    // Sequence items separated by commas; an empty text is an empty sequence.
    std::vector<std::string> items(const std::string& text)
    {
      // Items keep their surrounding spaces, and empty ones count: "1,,2" gives three items, the
      // middle one empty, which the number parsers refuse and parseString accepts.
      std::vector<std::string> parts;
      if (trimmed(text).empty())
        return parts;
      std::string::size_type start = 0;
      for (;;)
        {
          const std::string::size_type comma = text.find(',', start);
          parts.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos)
            return parts;
          start = comma + 1;
        }
    }

    // Target&& binds a named field as well as a temporary proxy that a sequence's operator[] may
    // return.
    template <typename Target, typename Value>
    void assign(Target&& target, const Value& value)
    {
      target = value;
    }

    // Chosen for parseString's results as the more specialised overload: string members are
    // assigned from a const char*, which the CORBA mapping copies.
    template <typename Target>
    void assign(Target&& target, const std::string& value)
    {
      target = value.c_str();
    }

    // --- the type table --------------------------------------------------------

    struct TypeCodec
    {
      const char* name;
      std::function<std::string(cdrStream&)> format;
      // Empty for a type that can be printed but not injected.
      std::function<void(cdrStream&, const std::string&, const Stamp&)> encode;
    };

    template <typename T>
    void stamp(T& value, const Stamp& time)
    {
      value.tm.sec = static_cast<CORBA::ULong>(time.sec);
      value.tm.nsec = static_cast<CORBA::ULong>(time.nsec);
    }

    Stamp stampOf(const RTC::Time& time)
    {
      return Stamp{time.sec, time.nsec};
    }

    // Builds the codec for a struct with the fields tm and data. With the stream operators used
    // here, value <<= in reads from the stream and value >>= out writes to it. text and parse are
    // copied into the closures, which outlive this call in the table.
    template <typename T, typename Text, typename Parse>
    TypeCodec scalarType(const char* name, Text text, Parse parse)
    {
      return {name,
              [text](cdrStream& in) {
                T value;
                value <<= in;
                return stampText(stampOf(value.tm)) + " " + text(value.data);
              },
              [parse](cdrStream& out, const std::string& valueText, const Stamp& time) {
                T value;
                stamp(value, time);
                // Parsing comes before marshalling, so a BadValue leaves the stream unwritten.
                assign(value.data, parse(valueText));
                value >>= out;
              }};
    }

    // The counterpart for data that is a sequence: the items 1 and 2 print as [1, 2] after the
    // stamp, and an empty sequence prints as [].
    template <typename T, typename Text, typename Parse>
    TypeCodec sequenceType(const char* name, Text text, Parse parse)
    {
      return {name,
              [text](cdrStream& in) {
                T value;
                value <<= in;
                std::string line = stampText(stampOf(value.tm)) + " [";
                for (CORBA::ULong i = 0; i < value.data.length(); ++i)
                  line += (i ? ", " : "") + text(value.data[i]);
                return line + "]";
              },
              [parse](cdrStream& out, const std::string& valueText, const Stamp& time) {
                T value;
                stamp(value, time);
                const std::vector<std::string> parts = items(valueText);
                // The length must be set first, because indexing is valid only below it.
                value.data.length(static_cast<CORBA::ULong>(parts.size()));
                for (std::size_t i = 0; i < parts.size(); ++i)
                  assign(value.data[static_cast<CORBA::ULong>(i)], parse(parts[i]));
                value >>= out;
              }};
    }

    // The low three bits select the depth, which keeps the index inside the eight names, and the
    // bits above them, up to 0xfff, hold the channels less one. For 21, 21 & 7 is 5 and 21 >> 3 is
    // 2, giving CV_32FC3.
    std::string matTypeText(long matType)
    {
      static const char* depths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
      const int depth = static_cast<int>(matType & 7);
      const int channels = static_cast<int>(((matType & 0xfff) >> 3) + 1);
      return std::string("CV_") + depths[depth] + "C" + std::to_string(channels);
    }

    // Unmarshals the whole image but prints only its description. For a shared image the segment
    // is named, not opened.
    std::string imageHeader(cdrStream& in)
    {
      RTC::Timed_cvMat image;
      image <<= in;
      const RTC::cvMat& header = image.data;
      std::ostringstream line;
      line << stampText(stampOf(image.tm)) << " " << header.width << "x" << header.height << " "
           << matTypeText(header.mat_type) << " bpp " << header.bpp;
      if (header.is_shared)
        line << " shared segment " << escapedText(header.name) << " object data_idx"
             << header.memory_index << " length " << header.length;
      else
        line << " inline " << header.data.length() << " bytes";
      return line.str();
    }

    // Wide characters need a code set for wchar, which a data stream does not
    // carry, so TimedWChar, TimedWString and their sequences are not listed.
    const std::vector<TypeCodec>& codecs()
    {
      // Built on the first call and kept for the program's life, so the pointers findCodec returns
      // stay valid. injectableTypeNames lists the names in this order.
      static const std::vector<TypeCodec> all = {
        scalarType<RTC::TimedState>("TimedState", integerText, parseInteger<CORBA::Short>),
        scalarType<RTC::TimedShort>("TimedShort", integerText, parseInteger<CORBA::Short>),
        scalarType<RTC::TimedLong>("TimedLong", integerText, parseInteger<CORBA::Long>),
        scalarType<RTC::TimedUShort>("TimedUShort", unsignedText, parseInteger<CORBA::UShort>),
        scalarType<RTC::TimedULong>("TimedULong", unsignedText, parseInteger<CORBA::ULong>),
        scalarType<RTC::TimedFloat>("TimedFloat", numberText<CORBA::Float>,
                                    parseReal<CORBA::Float>),
        scalarType<RTC::TimedDouble>("TimedDouble", numberText<CORBA::Double>,
                                     parseReal<CORBA::Double>),
        scalarType<RTC::TimedChar>("TimedChar", charText, parseChar),
        scalarType<RTC::TimedBoolean>("TimedBoolean", booleanText, parseBoolean),
        scalarType<RTC::TimedOctet>("TimedOctet", unsignedText, parseInteger<CORBA::Octet>),
        scalarType<RTC::TimedString>("TimedString", escapedText, parseString),
        sequenceType<RTC::TimedShortSeq>("TimedShortSeq", integerText, parseInteger<CORBA::Short>),
        sequenceType<RTC::TimedLongSeq>("TimedLongSeq", integerText, parseInteger<CORBA::Long>),
        sequenceType<RTC::TimedUShortSeq>("TimedUShortSeq", unsignedText,
                                          parseInteger<CORBA::UShort>),
        sequenceType<RTC::TimedULongSeq>("TimedULongSeq", unsignedText, parseInteger<CORBA::ULong>),
        sequenceType<RTC::TimedFloatSeq>("TimedFloatSeq", numberText<CORBA::Float>,
                                         parseReal<CORBA::Float>),
        sequenceType<RTC::TimedDoubleSeq>("TimedDoubleSeq", numberText<CORBA::Double>,
                                          parseReal<CORBA::Double>),
        sequenceType<RTC::TimedCharSeq>("TimedCharSeq", charText, parseChar),
        sequenceType<RTC::TimedBooleanSeq>("TimedBooleanSeq", booleanText, parseBoolean),
        sequenceType<RTC::TimedOctetSeq>("TimedOctetSeq", unsignedText, parseInteger<CORBA::Octet>),
        sequenceType<RTC::TimedStringSeq>("TimedStringSeq", escapedText, parseString),
        {"Timed_cvMat", imageHeader, nullptr},
      };
      return all;
    }

    // An unknown type makes printableTypeName return an empty text, which matches no table entry,
    // so the result is null.
    const TypeCodec* findCodec(const std::string& dataType)
    {
      const std::string name = printableTypeName(dataType);
      for (const TypeCodec& codec : codecs())
        if (name == codec.name)
          return &codec;
      return nullptr;
    }

  } // namespace

  // Reads the stamp straight from the octets without knowing the type, which relies on tm coming
  // first as two 32-bit words, sec and then nsec. Fewer than eight octets give none.
  boost::optional<Stamp> leadingStamp(const std::vector<unsigned char>& cdr, bool littleEndian)
  {
    if (cdr.size() < 8)
      return boost::none;
    auto word = [&](std::size_t at) {
      unsigned long value = 0;
      for (int i = 0; i < 4; ++i)
        {
          // Builds the word from its lowest octet up. The octets 00 00 01 02 give 258 in
          // big-endian order, where i = 0 picks the last of them.
          const unsigned long byte = cdr[at + static_cast<std::size_t>(littleEndian ? i : 3 - i)];
          value |= byte << (8 * i);
        }
      return value;
    };
    return Stamp{word(0), word(4)};
  }

  std::string stampText(const Stamp& stamp)
  {
    std::ostringstream text;
    // The nanoseconds need leading zeros to read as a decimal fraction: sec 5 and nsec 42 give
    // 5.000000042.
    text << stamp.sec << "." << std::setw(9) << std::setfill('0') << stamp.nsec;
    return text.str();
  }

  // Returns the short name if the table has it, else an empty text, so it also serves as a test
  // for support.
  std::string printableTypeName(const std::string& dataType)
  {
    // "IDL:RTC/TimedLong:1.0" -> "TimedLong"; a short name stays as it is.
    std::string name = dataType;
    if (name.compare(0, 4, "IDL:") == 0)
      {
        // For IDL:RTC/TimedLong:1.0 the slash is at 7 and the last colon at 17, so nine characters
        // from 8 on are kept. The part between IDL: and the last slash must be exactly RTC, so a
        // type of another module with the same short name is refused.
        const std::string::size_type slash = name.rfind('/');
        const std::string::size_type colon = name.rfind(':');
        if (slash == std::string::npos || colon == std::string::npos || colon < slash)
          return {};
        if (name.compare(4, slash - 4, "RTC") != 0)
          return {};
        name = name.substr(slash + 1, colon - slash - 1);
      }
    for (const TypeCodec& codec : codecs())
      if (name == codec.name)
        return name;
    return {};
  }

  tools::Result<std::string> formatDatum(const std::string& dataType,
                                         const std::vector<unsigned char>& cdr, bool littleEndian)
  {
    const TypeCodec* codec = findCodec(dataType);
    if (!codec)
      return tools::Result<std::string>::failure("cannot print data of type '" + dataType + "'");
    try
      {
        // The octets are written into the stream and the read pointer is set back to the start.
        // Octet arrays are not swapped, so the byte order may be set afterwards, as long as that
        // precedes the codec.
        cdrMemoryStream in;
        in.put_octet_array(cdr.data(), static_cast<CORBA::ULong>(cdr.size()));
        in.rewindInputPtr();
        // The flag is the data's byte order (true: little-endian).
        in.setByteSwapFlag(littleEndian);
        detail::useLatin1(in);
        return tools::Result<std::string>::success(codec->format(in));
      }
    catch (const CORBA::SystemException& failure)
      {
        // A datum that ends too early raises a system exception during unmarshalling and ends up
        // here.
        return tools::Result<std::string>::failure("a datum of " + std::to_string(cdr.size()) +
                                                   " octets is no " + printableTypeName(dataType) +
                                                   ": " + failure._name());
      }
  }

  tools::Result<Octets> encodeDatum(const std::string& dataType, const std::string& valueText,
                                    const Stamp& stamp)
  {
    const TypeCodec* codec = findCodec(dataType);
    if (!codec || !codec->encode)
      return tools::Result<Octets>::failure("cannot send data of type '" + dataType +
                                            "' (types: " + injectableTypeNames() + ")");
    try
      {
        cdrMemoryStream out;
        out.setByteSwapFlag(true); // little-endian, as real OutPorts send
        detail::useLatin1(out);
        codec->encode(out, valueText, stamp);
        // The octets are copied out because the stream's buffer goes with it at the end of the
        // block.
        const unsigned char* begin = static_cast<const unsigned char*>(out.bufPtr());
        return tools::Result<Octets>::success(Octets(begin, begin + out.bufSize()));
      }
    catch (const BadValue& bad)
      {
        return tools::Result<Octets>::failure(std::string(codec->name) + ": " + bad.what());
      }
  }

  std::string injectableTypeNames()
  {
    std::string names;
    for (const TypeCodec& codec : codecs())
      if (codec.encode)
        names += (names.empty() ? "" : ", ") + std::string(codec.name);
    return names;
  }

} // namespace rtctl
