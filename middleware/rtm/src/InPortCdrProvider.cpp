/*
 * Receives data that a remote OutPort pushes and writes it to the port's buffer. A put from the
 * wire is caught in _dispatch(), which unmarshals it into a shared sequence that store() passes on
 * without copying; a direct call of put() copies its argument instead. Both paths check the data
 * with accepts() and then meet in deliver(), which writes to the buffer, raises the matching
 * listener events and turns the buffer's result into the reply.
 */
#include "detail/InPortCdrProvider.h"

#include "detail/BufferResults.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // The "put" request as it arrives over the wire, its argument
      // unmarshalled into a sequence the call owns and may hand on.
      class ReceivedPut : public omniCallDescriptor
      {
      public:
        // The length 4 counts the terminating null of "put". The last argument marks the
        // descriptor as one for an incoming call.
        explicit ReceivedPut(std::shared_ptr<OpenRTM::CdrData> data)
          : omniCallDescriptor(&ReceivedPut::serve, "put", 4, false, noUserExceptions, 0, true),
            m_data(std::move(data))
        {
        }

        // Unmarshals straight into the shared sequence, which is what later lets the buffer keep
        // the octets without a copy.
        void unmarshalArguments(cdrStream& stream) override { *m_data <<= stream; }

        void marshalReturnedValues(cdrStream& stream) override { m_result >>= stream; }

      private:
        static void serve(omniCallDescriptor* call, omniServant* servant)
        {
          ReceivedPut* put = static_cast<ReceivedPut*>(call);
          InPortCdrProvider* provider = dynamic_cast<InPortCdrProvider*>(servant);
          // A servant of another type leaves no provider to store into, so the caller gets
          // PORT_ERROR.
          put->m_result = provider != nullptr ? provider->store(put->m_data) : OpenRTM::PORT_ERROR;
        }

        static const char* const noUserExceptions[];

        std::shared_ptr<OpenRTM::CdrData> m_data;
        OpenRTM::PortStatus m_result = OpenRTM::PORT_ERROR;
      };

      const char* const ReceivedPut::noUserExceptions[] = {nullptr};
    } // namespace

    // An exception from activation passes through to the caller; InPortBase::publishInterfaces()
    // catches it and refuses the connection.
    InPortCdrProvider* InPortCdrProvider::create(std::shared_ptr<CdrBufferBase> buffer,
                                                 DatumCheck check, const char* portName)
    {
      InPortCdrProvider* provider =
        new InPortCdrProvider(std::move(buffer), std::move(check), portName);
      CORBA::Object_var obj = provider->m_activation.activate(provider);
      provider->m_ref = OpenRTM::InPortCdr::_narrow(obj);
      return provider;
    }

    InPortCdrProvider::InPortCdrProvider(std::shared_ptr<CdrBufferBase> buffer, DatumCheck check,
                                         const char* portName)
      : m_buffer(std::move(buffer)), m_check(std::move(check)), m_littleEndian(true),
        m_received(std::make_shared<ReceivedSequences>()), rtclog(portName)
    {
    }

    OpenRTM::PortStatus InPortCdrProvider::put(const OpenRTM::CdrData& data)
    {
      // Read once, so the check, the datum and the events agree on one byte order even if
      // setLittleEndian() runs meanwhile.
      const bool little = m_littleEndian.load();
      if (!accepts(data.get_buffer(), data.length(), little))
        return OpenRTM::PORT_ERROR;
      // The sequence belongs to the caller and may be gone after the return, so the buffer must
      // get a copy.
      return deliver(copyDatum(data.get_buffer(), data.length(), little));
    }

    CORBA::Boolean InPortCdrProvider::_dispatch(omniCallHandle& handle)
    {
      // Only put is handled specially; other operations go to the generated skeleton.
      if (!omni::strMatch(handle.operation_name(), "put"))
        return POA_OpenRTM::InPortCdr::_dispatch(handle);
      ReceivedPut call(m_received->take());
      // The upcall unmarshals the argument, runs ReceivedPut::serve() on this servant and marshals
      // the result.
      handle.upcall(this, call);
      return true;
    }

    OpenRTM::PortStatus
    InPortCdrProvider::store(const std::shared_ptr<const OpenRTM::CdrData>& data)
    {
      const bool little = m_littleEndian.load();
      const CORBA::Octet* octets = data->get_buffer();
      const std::size_t size = data->length();
      if (!accepts(octets, size, little))
        return OpenRTM::PORT_ERROR;
      CdrDatum datum;
      // Points at the octets but shares ownership of the whole sequence, so the sequence lives for
      // as long as a copy of the datum does, for example in the buffer.
      datum.data = std::shared_ptr<const CORBA::Octet>(data, octets);
      datum.length = size;
      datum.littleEndian = little;
      return deliver(datum);
    }

    // Expects data that accepts() has passed. ON_RECEIVED is therefore never raised for refused
    // data, and it comes before the write whatever the outcome of that write.
    OpenRTM::PortStatus InPortCdrProvider::deliver(const CdrDatum& datum)
    {
      const CORBA::Octet* octets = datum.octets();
      notify(ON_RECEIVED, octets, datum.size(), datum.littleEndian);
      BufferStatus::Enum result = m_buffer->write(datum);
      switch (result)
        {
        case BufferStatus::BUFFER_OK:
          notify(ON_BUFFER_WRITE, octets, datum.size(), datum.littleEndian);
          break;
        case BufferStatus::BUFFER_FULL:
          // A full buffer and a timeout each raise two events, first the one about the buffer,
          // then the one about the receiver.
          notify(ON_BUFFER_FULL, octets, datum.size(), datum.littleEndian);
          notify(ON_RECEIVER_FULL, octets, datum.size(), datum.littleEndian);
          break;
        case BufferStatus::TIMEOUT:
          notify(ON_BUFFER_WRITE_TIMEOUT, octets, datum.size(), datum.littleEndian);
          notify(ON_RECEIVER_TIMEOUT, octets, datum.size(), datum.littleEndian);
          break;
        default:
          notify(ON_RECEIVER_ERROR, octets, datum.size(), datum.littleEndian);
          break;
        }
      return toPortStatus(result);
    }

    void InPortCdrProvider::notify(ConnectorDataListenerType type, const CORBA::Octet* octets,
                                   std::size_t size, bool little)
    {
      if (m_listeners)
        m_listeners->notifyData(type, m_info, octets, size, little);
    }

    void InPortCdrProvider::setListeners(ConnectorInfo info,
                                         std::shared_ptr<ConnectorListeners> listeners)
    {
      m_info = std::move(info);
      m_listeners = std::move(listeners);
    }

    // Raises ON_RECEIVER_ERROR itself on refusal, so callers only have to return PORT_ERROR. Empty
    // data is turned away first and never reaches the check function.
    bool InPortCdrProvider::accepts(const CORBA::Octet* octets, std::size_t size, bool little)
    {
      if (size == 0)
        {
          RTC_WARN(("put: an empty datum was refused"));
          notify(ON_RECEIVER_ERROR, octets, size, little);
          return false;
        }
      // A port that cannot check its data refuses it all.
      if (!m_check || !m_check(octets, size, little))
        {
          RTC_WARN(("put: a datum of %zu octets that does not decode was refused", size));
          notify(ON_RECEIVER_ERROR, octets, size, little);
          return false;
        }
      return true;
    }

    void InPortCdrProvider::setLittleEndian(bool little)
    {
      m_littleEndian = little;
    }

    OpenRTM::InPortCdr_ptr InPortCdrProvider::reference() const
    {
      // Each call hands out a new reference that the caller must release; InPortBase does so by
      // holding it in a _var.
      return OpenRTM::InPortCdr::_duplicate(m_ref.in());
    }

    void InPortCdrProvider::deactivate()
    {
      m_activation.deactivate("InPortCdr");
    }
  } // namespace detail
} // namespace RTC
