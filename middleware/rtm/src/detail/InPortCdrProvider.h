// The receiving end of one push connection: the OpenRTM::InPortCdr object
// a sender calls put on. It stores each datum in the port's buffer; it
// never raises.
#ifndef RTM_DETAIL_INPORTCDRPROVIDER_H
#define RTM_DETAIL_INPORTCDRPROVIDER_H

#include "detail/PortOrb.h"
#include "detail/ReceivedSequences.h"

#include <rtm/CdrBufferBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/DataPortSkel.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace RTC
{
  namespace detail
  {
    class InPortCdrProvider : public virtual POA_OpenRTM::InPortCdr
    {
    public:
      // Whether the octets decode as one value of the port's type.
      typedef std::function<bool(const CORBA::Octet* octets, std::size_t size, bool littleEndian)>
        DatumCheck;

      // Activates a new provider in the root POA; the POA owns it, so it
      // lives until deactivate() and the end of any put in progress.
      static InPortCdrProvider* create(std::shared_ptr<CdrBufferBase> buffer, DatumCheck check,
                                       const char* portName);

      // Checks the octets where they were received, then stores one copy
      // of them. Empty or undecodable data: PORT_ERROR, and nothing
      // reaches the buffer. Otherwise
      // the buffer's answer: PORT_OK, BUFFER_FULL ("do_nothing"),
      // BUFFER_TIMEOUT ("block"), PORT_ERROR. Serves callers in this
      // process; a put that arrives over the wire is served by store()
      // without the copy.
      OpenRTM::PortStatus put(const OpenRTM::CdrData& data) override;

      // Serves "put" requests from other processes with a call that keeps
      // the sequence the octets were received into, so the datum enters
      // the buffer without being copied; the sequence is one the buffer
      // released before, where there is one. Other operations as
      // generated.
      CORBA::Boolean _dispatch(omniCallHandle& handle) override;

      // put for a received sequence this provider may keep.
      OpenRTM::PortStatus store(const std::shared_ptr<const OpenRTM::CdrData>& data);

      // The connection's listeners, told of every datum put. Set before
      // the provider's reference is handed out.
      void setListeners(ConnectorInfo info, std::shared_ptr<ConnectorListeners> listeners);

      // Byte order of the data senders put (little by default).
      void setLittleEndian(bool little);

      // A new reference.
      OpenRTM::InPortCdr_ptr reference() const;
      // Removes the object from the POA; later puts on its reference get
      // OBJECT_NOT_EXIST. The provider must not be used afterwards.
      void deactivate();

    private:
      InPortCdrProvider(std::shared_ptr<CdrBufferBase> buffer, DatumCheck check,
                        const char* portName);

      // Whether octets in the byte order given decode as one value of the
      // port's type; a refusal is logged.
      bool accepts(const CORBA::Octet* octets, std::size_t size, bool little);
      // Stores an accepted datum, telling the listeners before and after.
      OpenRTM::PortStatus deliver(const CdrDatum& datum);
      void notify(ConnectorDataListenerType type, const CORBA::Octet* octets, std::size_t size,
                  bool little);

      std::shared_ptr<CdrBufferBase> m_buffer;
      DatumCheck m_check;
      std::atomic<bool> m_littleEndian;
      std::shared_ptr<ReceivedSequences> m_received;
      RootPoaActivation m_activation;
      OpenRTM::InPortCdr_var m_ref;
      ConnectorInfo m_info;
      std::shared_ptr<ConnectorListeners> m_listeners;
      Logger rtclog;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_INPORTCDRPROVIDER_H
