/*
 * Hands buffered CDR data to remote readers: get reads one datum from the buffer and copies its
 * octets into the answer, or translates the buffer's failure status into a port status.
 */
#include "detail/OutPortCdrProvider.h"

#include "detail/BufferResults.h"

#include <cstring>

namespace RTC
{
  namespace detail
  {
    OutPortCdrProvider* OutPortCdrProvider::create(std::shared_ptr<CdrBufferBase> buffer)
    {
      // create is the way to a usable provider: the constructor alone leaves m_ref unset, and
      // reference() would then have nothing to hand out.
      OutPortCdrProvider* provider = new OutPortCdrProvider(std::move(buffer));
      CORBA::Object_var obj = provider->m_activation.activate(provider);
      provider->m_ref = OpenRTM::OutPortCdr::_narrow(obj);
      return provider;
    }

    OutPortCdrProvider::OutPortCdrProvider(std::shared_ptr<CdrBufferBase> buffer)
      : m_buffer(std::move(buffer))
    {
    }

    OpenRTM::PortStatus OutPortCdrProvider::get(OpenRTM::CdrData_out data)
    {
      // The out parameter is always set, so that every answer marshals.
      data = new OpenRTM::CdrData();
      CdrDatum datum;
      const BufferStatus::Enum status = m_buffer->read(datum);
      if (status != BufferStatus::BUFFER_OK)
        return toPortStatus(status);
      const CORBA::ULong length = static_cast<CORBA::ULong>(datum.size());
      data->length(length);
      // An empty datum is still answered with PORT_OK, as a sequence of length 0 with nothing
      // copied.
      if (length > 0)
        std::memcpy(data->get_buffer(), datum.octets(), length);
      return OpenRTM::PORT_OK;
    }

    OpenRTM::OutPortCdr_ptr OutPortCdrProvider::reference() const
    {
      // The caller gets a reference of its own to release.
      return OpenRTM::OutPortCdr::_duplicate(m_ref.in());
    }

    void OutPortCdrProvider::deactivate()
    {
      m_activation.deactivate("OutPortCdr");
    }
  } // namespace detail
} // namespace RTC
