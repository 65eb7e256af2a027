// A data InPort bound to a variable of an IDL struct type.
#ifndef RTM_INPORT_H
#define RTM_INPORT_H

#include <rtm/CdrCheckStream.h>
#include <rtm/InPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/Typename.h>

#include <omniORB4/CORBA.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace RTC
{
  template <class DataType>
  class InPort : public InPortBase
  {
  public:
    // The buffer arguments are accepted for source compatibility and not
    // used: the buffer is configured through "buffer.*" properties.
    InPort(const char* name, DataType& value, int /*bufsize*/ = 64, bool /*read_block*/ = false,
           bool /*write_block*/ = false, int /*read_timeout*/ = 0, int /*write_timeout*/ = 0)
      : InPortBase(name, CORBA_Util::toRepositoryId<DataType>().c_str()), m_name(name),
        m_value(value), m_onRead(nullptr), m_onReadConvert(nullptr), m_status(1, PORT_OK)
    {
      // The probe is shared with the providers, which may still be
      // serving a put while the port goes away.
      auto probe = std::make_shared<Probe>();
      setDatumCheck([probe](const CORBA::Octet* octets, std::size_t size, bool little) {
        std::lock_guard<std::mutex> lock(probe->mutex);
        return checkOctets(octets, size, little, probe->value);
      });
    }

    ~InPort() override {}

    // The name given to the constructor (not the qualified profile name).
    virtual const char* name() { return m_name.c_str(); }

    // True when a connection exists and the shared buffer holds unread
    // data; when the first connection pulls, when its sender holds a datum
    // other than the one read last.
    virtual bool isNew() { return !bufferEmpty(); }
    virtual bool isEmpty() { return bufferEmpty(); }

    // Takes one datum from the buffer into the bound value. False when
    // there is no connection, the buffer yields nothing, or the datum
    // cannot be decoded (the bound value is then reset to a default value,
    // never left half-decoded).
    bool read() override
    {
      if (m_onRead != nullptr)
        (*m_onRead)();
      CdrDatum datum;
      DataPortStatus::Enum status = readFromFirstConnector(datum);
      if (status == PRECONDITION_NOT_MET)
        return false;
      m_status[0] = status;
      if (status != PORT_OK)
        {
          RTC_DEBUG(("%s: nothing read: %s", m_name.c_str(), DataPortStatus::toString(status)));
          return false;
        }
      // Decoded straight into the bound value: an octet sequence is one
      // block copy, into the value's own buffer when it is large enough.
      if (!decodeOctets(datum.octets(), datum.size(), datum.littleEndian, m_value))
        {
          RTC_ERROR(("%s: a received datum of %zu octets could not be decoded", m_name.c_str(),
                     datum.size()));
          m_value = DataType();
          m_status[0] = PORT_ERROR;
          return false;
        }
      if (m_onReadConvert != nullptr)
        m_value = (*m_onReadConvert)(m_value);
      return true;
    }

    virtual void update() { read(); }

    // read(), then a copy of the bound value, whatever read() returned.
    void operator>>(DataType& rhs)
    {
      read();
      rhs = m_value;
    }

    // The status of the last read, for every index.
    DataPortStatus::Enum getStatus(int /*index*/) { return m_status[0]; }
    DataPortStatusList getStatusList() { return m_status; }

    // Not owned.
    void setOnRead(OnRead<DataType>* on_read) { m_onRead = on_read; }
    void setOnReadConvert(OnReadConvert<DataType>* on_rconvert) { m_onReadConvert = on_rconvert; }

  private:
    // What put decodes into to check a datum; kept from one datum to the
    // next so that its buffers are reused. Its bulk contents mean nothing.
    struct Probe
    {
      std::mutex mutex; // guards value
      DataType value;
    };

    std::string m_name;
    DataType& m_value;
    OnRead<DataType>* m_onRead;
    OnReadConvert<DataType>* m_onReadConvert;
    DataPortStatusList m_status;
  };
} // namespace RTC

#endif // RTM_INPORT_H
