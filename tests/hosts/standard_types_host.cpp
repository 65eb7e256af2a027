// A component with an OutPort "out_<Type>" and an InPort "in_<Type>" for
// each standard data type that carries no wide characters. Every execution
// writes one datum of a counter to each OutPort and prints each datum that
// arrived at an InPort as "received in_<Type>: <CDR octets in hex>",
// marshalled again little-endian, so that a test can compare what went in
// with what came out.
#include "timedlong_host.h"

#include <rtm/InPort.h>
#include <rtm/OutPort.h>

#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

namespace
{
  // The numbers every type is filled from: small, so that each fits.
  template <class Timed>
  void fillNumber(Timed& value, long n)
  {
    using Data = typename std::remove_reference<decltype(value.data)>::type;
    // The remainder keeps the number between 0 and 99, which even an octet holds, so the cast
    // loses nothing: n = 123 gives 23.
    value.data = static_cast<Data>(n % 100);
  }

  // Fills a sequence with three consecutive numbers, each wrapped on its own: n = 99 gives 99, 0,
  // 1.
  template <class TimedSeq>
  void fillNumbers(TimedSeq& value, long n)
  {
    // The length comes first, because elements of a CORBA sequence may only be accessed below its
    // current length.
    value.data.length(3);
    for (CORBA::ULong i = 0; i < 3; ++i)
      {
        using Item = typename std::remove_reference<decltype(value.data[i])>::type;
        value.data[i] = static_cast<Item>((n + i) % 100);
      }
  }

  void fillChar(RTC::TimedChar& value, long n)
  {
    // Cycles through the lower-case letters: n = 27 gives 'b'.
    value.data = static_cast<CORBA::Char>('a' + n % 26);
  }
  void fillBoolean(RTC::TimedBoolean& value, long n)
  {
    value.data = n % 2 == 1;
  }
  void fillString(RTC::TimedString& value, long n)
  {
    // The member takes ownership of the pointer and frees it later, so it needs a CORBA copy; the
    // buffer of the temporary std::string is gone after this statement.
    value.data = CORBA::string_dup(("text " + std::to_string(n)).c_str());
  }
  void fillChars(RTC::TimedCharSeq& value, long n)
  {
    value.data.length(2);
    value.data[0] = static_cast<CORBA::Char>('a' + n % 26);
    value.data[1] = 'z';
  }
  void fillBooleans(RTC::TimedBooleanSeq& value, long n)
  {
    value.data.length(2);
    value.data[0] = n % 2 == 1;
    // The opposite of the first element, so every datum carries both a true and a false.
    value.data[1] = n % 2 == 0;
  }
  void fillStrings(RTC::TimedStringSeq& value, long n)
  {
    value.data.length(2);
    value.data[0] = CORBA::string_dup(std::to_string(n).c_str());
    // An empty element still takes up space in CDR, as a length of 1 and the terminating zero.
    value.data[1] = CORBA::string_dup("");
  }

  // Hides the data type of a pair, so that the component can keep pairs of different types in one
  // container and treat them alike.
  class PortPair
  {
  public:
    virtual ~PortPair() = default;
    virtual void addTo(RTC::DataFlowComponentBase& component) = 0;
    virtual void write(long n) = 0;
    virtual void printArrivals() = 0;
  };

  template <class T>
  class TypedPortPair : public PortPair
  {
  public:
    TypedPortPair(const std::string& type, std::function<void(T&, long)> fill)
      : m_outName("out_" + type), m_inName("in_" + type), m_out(m_outName.c_str(), m_outValue),
        m_in(m_inName.c_str(), m_inValue), m_fill(std::move(fill))
    {
    }

    void addTo(RTC::DataFlowComponentBase& component) override
    {
      component.addOutPort(m_outName.c_str(), m_out);
      component.addInPort(m_inName.c_str(), m_in);
    }

    void write(long n) override
    {
      // The fill function sets only the data; the time stamp is set here for every type. For n = 5
      // it is 1700000005 s and 5 ns, so it tells data apart even after their numbers have wrapped.
      m_fill(m_outValue, n);
      m_outValue.tm.sec = static_cast<CORBA::ULong>(1700000000 + n);
      m_outValue.tm.nsec = static_cast<CORBA::ULong>(n);
      m_out.write();
    }

    void printArrivals() override
    {
      // Several data may have arrived since the last execution; the loop prints one line for each
      // until the port has none left.
      while (m_in.isNew())
        {
          // Overwrites m_inValue, the variable bound to the port, which is then marshalled below.
          m_in.read();
          cdrMemoryStream stream;
          stream.setByteSwapFlag(true); // little-endian, as the OutPorts send
          m_inValue >>= stream;
          std::ostringstream hex;
          const unsigned char* bytes = static_cast<const unsigned char*>(stream.bufPtr());
          // Without the cast to int the octet would be printed as a character. The width applies
          // to the next output only, so it is set again for each octet: 10 becomes "0a".
          for (CORBA::ULong i = 0; i < stream.bufSize(); ++i)
            hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]);
          timedlong_host::printLine("received " + m_inName, hex.str());
        }
    }

  private:
    // The names and values must stay declared before the ports: members are initialised in this
    // order, and the ports are constructed from them.
    const std::string m_outName;
    const std::string m_inName;
    T m_outValue = T();
    T m_inValue = T();
    RTC::OutPort<T> m_out;
    RTC::InPort<T> m_in;
    std::function<void(T&, long)> m_fill;
  };

  // Taking a plain function pointer lets the compiler deduce T from the fill function, which a
  // std::function parameter would not allow.
  template <class T>
  std::unique_ptr<PortPair> pair(const char* type, void (*fill)(T&, long))
  {
    return std::unique_ptr<PortPair>(new TypedPortPair<T>(type, fill));
  }

  class StandardTypes : public RTC::DataFlowComponentBase
  {
  public:
    explicit StandardTypes(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager)
    {
      // The string becomes part of both port names, so it has to match the type given to the fill
      // function; the compiler cannot check this.
      m_pairs.push_back(pair("TimedState", fillNumber<RTC::TimedState>));
      m_pairs.push_back(pair("TimedShort", fillNumber<RTC::TimedShort>));
      m_pairs.push_back(pair("TimedLong", fillNumber<RTC::TimedLong>));
      m_pairs.push_back(pair("TimedUShort", fillNumber<RTC::TimedUShort>));
      m_pairs.push_back(pair("TimedULong", fillNumber<RTC::TimedULong>));
      m_pairs.push_back(pair("TimedFloat", fillNumber<RTC::TimedFloat>));
      m_pairs.push_back(pair("TimedDouble", fillNumber<RTC::TimedDouble>));
      m_pairs.push_back(pair("TimedChar", fillChar));
      m_pairs.push_back(pair("TimedBoolean", fillBoolean));
      m_pairs.push_back(pair("TimedOctet", fillNumber<RTC::TimedOctet>));
      m_pairs.push_back(pair("TimedString", fillString));
      m_pairs.push_back(pair("TimedShortSeq", fillNumbers<RTC::TimedShortSeq>));
      m_pairs.push_back(pair("TimedLongSeq", fillNumbers<RTC::TimedLongSeq>));
      m_pairs.push_back(pair("TimedUShortSeq", fillNumbers<RTC::TimedUShortSeq>));
      m_pairs.push_back(pair("TimedULongSeq", fillNumbers<RTC::TimedULongSeq>));
      m_pairs.push_back(pair("TimedFloatSeq", fillNumbers<RTC::TimedFloatSeq>));
      m_pairs.push_back(pair("TimedDoubleSeq", fillNumbers<RTC::TimedDoubleSeq>));
      m_pairs.push_back(pair("TimedCharSeq", fillChars));
      m_pairs.push_back(pair("TimedBooleanSeq", fillBooleans));
      m_pairs.push_back(pair("TimedOctetSeq", fillNumbers<RTC::TimedOctetSeq>));
      m_pairs.push_back(pair("TimedStringSeq", fillStrings));
    }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      // The component receives references to the ports, while m_pairs goes on owning them.
      for (const std::unique_ptr<PortPair>& ports : m_pairs)
        ports->addTo(*this);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      // Incremented before use, so the first execution writes 1.
      ++m_counter;
      for (const std::unique_ptr<PortPair>& ports : m_pairs)
        {
          ports->write(m_counter);
          ports->printArrivals();
        }
      return RTC::RTC_OK;
    }

  private:
    std::vector<std::unique_ptr<PortPair>> m_pairs;
    long m_counter = 0;
  };
} // namespace

int main(int argc, char** argv)
{
  return timedlong_host::runHost<StandardTypes>(argc, argv, "StandardTypes");
}
