// A data OutPort bound to a variable of an IDL struct type.
#ifndef RTM_OUTPORT_H
#define RTM_OUTPORT_H

#include <rtm/OutPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/Typename.h>

#include <omniORB4/CORBA.h>

#include <chrono>

// Sets value.tm to the current time (nsec from whole microseconds). In the
// global namespace, as the middleware declares it.
template <class DataType>
void setTimestamp(DataType& value)
{
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  auto usec = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  value.tm.sec = static_cast<CORBA::ULong>(usec / 1000000);
  value.tm.nsec = static_cast<CORBA::ULong>((usec % 1000000) * 1000);
}

namespace RTC
{
  template <class DataType>
  class OutPort : public OutPortBase
  {
  public:
    // Adds "dataport.data_value" holding the bound value.
    OutPort(const char* name, DataType& value)
      : OutPortBase(name, CORBA_Util::toRepositoryId<DataType>().c_str()), m_value(value),
        m_onWrite(nullptr), m_onWriteConvert(nullptr)
    {
      setDataValue(CORBA_Util::toAny(m_value));
      setDataValueDecoder(&OutPort::toDataValue);
    }

    ~OutPort() override {}

    // Sends value over every connection (marshalled little-endian from
    // octet 0). True only when every connection reported PORT_OK; false
    // with no connection. A connection whose peer is gone is dropped.
    // The value is marshalled once for all connections (once more per
    // connection with an on-write-convert callback).
    virtual bool write(DataType& value)
    {
      if (m_onWrite != nullptr)
        (*m_onWrite)(value);
      const CdrDatum written = marshalDatum(value, true);
      setLastWritten(written);

      CdrDatum converted;
      return writeToConnectors([&]() -> const CdrDatum& {
        if (m_onWriteConvert == nullptr)
          return written;
        converted = marshalDatum((*m_onWriteConvert)(value), true);
        return converted;
      });
    }

    bool write() override { return write(m_value); }
    bool operator<<(DataType& value) { return write(value); }

    // The status of connection index from the last write; UNKNOWN_ERROR
    // for an index without a connection.
    DataPortStatus::Enum getStatus(int index)
    {
      DataPortStatusList list = statusList();
      if (index < 0 || static_cast<size_t>(index) >= list.size())
        return UNKNOWN_ERROR;
      return list[static_cast<size_t>(index)];
    }
    DataPortStatusList getStatusList() { return statusList(); }

    // Not owned.
    void setOnWrite(OnWrite<DataType>* on_write) { m_onWrite = on_write; }
    void setOnWriteConvert(OnWriteConvert<DataType>* on_wconvert)
    {
      m_onWriteConvert = on_wconvert;
    }

  private:
    static CORBA::Any toDataValue(const CdrDatum& datum)
    {
      DataType value = DataType();
      decodeOctets(datum.octets(), datum.size(), datum.littleEndian, value);
      return CORBA_Util::toAny(value);
    }

    DataType& m_value;
    OnWrite<DataType>* m_onWrite;
    OnWriteConvert<DataType>* m_onWriteConvert;
  };
} // namespace RTC

#endif // RTM_OUTPORT_H
