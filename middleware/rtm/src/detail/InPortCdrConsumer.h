// The OutPort's handle on the peer's OpenRTM::InPortCdr object.
#ifndef RTM_DETAIL_INPORTCDRCONSUMER_H
#define RTM_DETAIL_INPORTCDRCONSUMER_H

#include <rtm/CdrBufferBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/DataPortStatus.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/RTCSkel.h>

#include <memory>

namespace RTC
{
  namespace detail
  {
    class InPortCdrConsumer
    {
    public:
      // From the profile's "dataport.corba_cdr.inport_ior" when it is a
      // string, else from "dataport.corba_cdr.inport_ref", narrowed to
      // InPortCdr. Null when neither yields such an object.
      static std::unique_ptr<InPortCdrConsumer> fromProfile(const ConnectorProfile& profile,
                                                            const char* portName);

      // One put. PORT_OK, PORT_ERROR, SEND_FULL, SEND_TIMEOUT or
      // UNKNOWN_ERROR from the answer; CONNECTION_LOST when the call
      // raises, with a WARN naming the exception, or the receiver's message
      // limit when that is the likely cause.
      // ON_SEND before the put, ON_RECEIVED or ON_RECEIVER_FULL, _TIMEOUT,
      // _ERROR by its result.
      DataPortStatus::Enum put(const CdrDatum& datum);

      // The connection's listeners, told of every put.
      void setListeners(ConnectorInfo info, std::shared_ptr<ConnectorListeners> listeners);
      // Tells the connection's data listeners of that type about datum
      // (for the steps a publisher takes before the put).
      void notify(ConnectorDataListenerType type, const CdrDatum& datum);

    private:
      InPortCdrConsumer(OpenRTM::InPortCdr_ptr peer, const char* portName);

      // A receiver that drops the connection on a message above the ORB's
      // default limit and still answers afterwards refused it for its size.
      bool refusedForSize(const CORBA::SystemException& e, std::size_t bytes);
      DataPortStatus::Enum send(const CdrDatum& datum);

      OpenRTM::InPortCdr_var m_peer;
      ConnectorInfo m_info;
      std::shared_ptr<ConnectorListeners> m_listeners;
      Logger rtclog;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_INPORTCDRCONSUMER_H
