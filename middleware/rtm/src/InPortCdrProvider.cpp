#include "detail/InPortCdrProvider.h"

#include "detail/PortOrb.h"

namespace RTC
{
  namespace detail
  {
    namespace
    {
      OpenRTM::PortStatus toPortStatus(BufferStatus::Enum status)
      {
        switch (status)
          {
          case BufferStatus::BUFFER_OK:
            return OpenRTM::PORT_OK;
          case BufferStatus::BUFFER_FULL:
            return OpenRTM::BUFFER_FULL;
          case BufferStatus::TIMEOUT:
            return OpenRTM::BUFFER_TIMEOUT;
          case BufferStatus::BUFFER_EMPTY:
            return OpenRTM::BUFFER_EMPTY;
          case BufferStatus::BUFFER_ERROR:
          case BufferStatus::PRECONDITION_NOT_MET:
            return OpenRTM::PORT_ERROR;
          default:
            return OpenRTM::UNKNOWN_ERROR;
          }
      }
    } // namespace

    InPortCdrProvider* InPortCdrProvider::create(std::shared_ptr<CdrBufferBase> buffer,
                                                 DatumCheck check, const char* portName)
    {
      InPortCdrProvider* provider =
        new InPortCdrProvider(std::move(buffer), std::move(check), portName);
      try
        {
          provider->m_poa = portRootPoa();
          provider->m_id = provider->m_poa->activate_object(provider);
          CORBA::Object_var obj = provider->m_poa->id_to_reference(provider->m_id.in());
          provider->m_ref = OpenRTM::InPortCdr::_narrow(obj);
        }
      catch (const CORBA::Exception&)
        {
          provider->_remove_ref();
          throw;
        }
      // The POA holds the only counted reference from here on.
      provider->_remove_ref();
      return provider;
    }

    InPortCdrProvider::InPortCdrProvider(std::shared_ptr<CdrBufferBase> buffer,
                                         DatumCheck check, const char* portName)
      : m_buffer(std::move(buffer)), m_check(std::move(check)), m_littleEndian(true),
        rtclog(portName)
    {
    }

    OpenRTM::PortStatus InPortCdrProvider::put(const OpenRTM::CdrData& data)
    {
      if (data.length() == 0)
        {
          RTC_WARN(("put: an empty datum was refused"));
          return OpenRTM::PORT_ERROR;
        }
      bool little = m_littleEndian.load();
      // A port that cannot check its data refuses it all.
      if (!m_check || !m_check(data.get_buffer(), data.length(), little))
        {
          RTC_WARN(("put: a datum of %u octets that does not decode was refused",
                    static_cast<unsigned>(data.length())));
          return OpenRTM::PORT_ERROR;
        }
      CdrDatum datum = copyDatum(data.get_buffer(), data.length(), little);
      return toPortStatus(m_buffer->write(datum));
    }

    void InPortCdrProvider::setLittleEndian(bool little)
    {
      m_littleEndian = little;
    }

    OpenRTM::InPortCdr_ptr InPortCdrProvider::reference() const
    {
      return OpenRTM::InPortCdr::_duplicate(m_ref.in());
    }

    void InPortCdrProvider::deactivate()
    {
      // The POA may delete this object before deactivate_object returns:
      // nothing of it is used from the call on.
      PortableServer::POA_var poa = m_poa;
      PortableServer::ObjectId id = m_id.in();
      try
        {
          poa->deactivate_object(id);
        }
      catch (const CORBA::Exception& e)
        {
          Logger log("InPortCdr");
          RTC_LOG(log, Logger::RTL_ERROR,
                  ("an InPortCdr object could not be deactivated (%s)", e._name()));
        }
    }
  } // namespace detail
} // namespace RTC
