#include "detail/OutPortCdrProvider.h"

#include "detail/BufferResults.h"

#include <cstring>
#include <vector>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // The data that replies being marshalled on this thread refer to;
      // null outside a remote request.
      thread_local std::vector<CdrDatum>* heldForReply = nullptr;

      // Points heldForReply at a list for the span of one request.
      class ReplyHold
      {
      public:
        ReplyHold() : m_outer(heldForReply) { heldForReply = &m_held; }
        ~ReplyHold() { heldForReply = m_outer; }
        ReplyHold(const ReplyHold&) = delete;
        ReplyHold& operator=(const ReplyHold&) = delete;

      private:
        std::vector<CdrDatum> m_held;
        std::vector<CdrDatum>* m_outer;
      };
    } // namespace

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
      if (heldForReply != nullptr && length > 0)
        {
          // The sequence does not own the octets; the request keeps them.
          heldForReply->push_back(datum);
          data =
            new OpenRTM::CdrData(length, length, const_cast<CORBA::Octet*>(datum.octets()), false);
          return OpenRTM::PORT_OK;
        }
      data->length(length);
      if (length > 0)
        std::memcpy(data->get_buffer(), datum.octets(), length);
      return OpenRTM::PORT_OK;
    }

    CORBA::Boolean OutPortCdrProvider::_dispatch(omniCallHandle& handle)
    {
      ReplyHold hold;
      return OpenRTM::_impl_OutPortCdr::_dispatch(handle);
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
