/*
 * Sends data to a remote InPort by calling put on its InPortCdr object. fromProfile() finds that
 * object in the connector profile and builds the consumer; put() then raises the send event, makes
 * the remote call and raises a second event that matches the outcome. A CORBA system exception
 * during the call is reported as a lost connection. Events are raised only if setListeners() has
 * supplied listeners.
 */
#include "detail/InPortCdrConsumer.h"

#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"
#include "detail/PortOrb.h"

#include <rtm/NVUtil.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // What an ORB accepts when nothing raises its giopMaxMsgSize.
      const std::size_t orbDefaultMessageLimit = 2u * 1024 * 1024;

      // The receiver's full buffer and timeout become send results here, since the caller is the
      // sender. A value outside the four known ones gives UNKNOWN_ERROR.
      DataPortStatus::Enum toDataPortStatus(OpenRTM::PortStatus status)
      {
        switch (status)
          {
          case OpenRTM::PORT_OK:
            return DataPortStatus::PORT_OK;
          case OpenRTM::PORT_ERROR:
            return DataPortStatus::PORT_ERROR;
          case OpenRTM::BUFFER_FULL:
            return DataPortStatus::SEND_FULL;
          case OpenRTM::BUFFER_TIMEOUT:
            return DataPortStatus::SEND_TIMEOUT;
          default:
            return DataPortStatus::UNKNOWN_ERROR;
          }
      }
    } // namespace

    // Returns null, after logging, when the profile leads to no InPortCdr object or the ORB raises
    // a system exception while looking.
    std::unique_ptr<InPortCdrConsumer>
    InPortCdrConsumer::fromProfile(const ConnectorProfile& profile, const char* portName)
    {
      Logger rtclog(portName);
      try
        {
          CORBA::Object_var obj = profileObject(profile, key::inportIor, key::inportRef);
          OpenRTM::InPortCdr_var peer = OpenRTM::InPortCdr::_narrow(obj);
          if (CORBA::is_nil(peer))
            {
              RTC_ERROR(("the connector profile names no InPortCdr object"));
              return nullptr;
            }
          return std::unique_ptr<InPortCdrConsumer>(new InPortCdrConsumer(peer, portName));
        }
      catch (const CORBA::SystemException& e)
        {
          RTC_ERROR(("the peer's InPortCdr object is unusable (%s)", e._name()));
          return nullptr;
        }
    }

    InPortCdrConsumer::InPortCdrConsumer(OpenRTM::InPortCdr_ptr peer, const char* portName)
      : m_peer(OpenRTM::InPortCdr::_duplicate(peer)), rtclog(portName)
    {
    }

    void InPortCdrConsumer::setListeners(ConnectorInfo info,
                                         std::shared_ptr<ConnectorListeners> listeners)
    {
      m_info = std::move(info);
      m_listeners = std::move(listeners);
    }

    DataPortStatus::Enum InPortCdrConsumer::put(const CdrDatum& datum)
    {
      notify(ON_SEND, datum);
      DataPortStatus::Enum result = send(datum);
      switch (result)
        {
        case DataPortStatus::PORT_OK:
          notify(ON_RECEIVED, datum);
          break;
        case DataPortStatus::SEND_FULL:
          notify(ON_RECEIVER_FULL, datum);
          break;
        case DataPortStatus::SEND_TIMEOUT:
          notify(ON_RECEIVER_TIMEOUT, datum);
          break;
        // Takes in a lost connection as well as the errors the receiver reports itself.
        default:
          notify(ON_RECEIVER_ERROR, datum);
          break;
        }
      return result;
    }

    void InPortCdrConsumer::notify(ConnectorDataListenerType type, const CdrDatum& datum)
    {
      if (m_listeners)
        m_listeners->notifyData(type, m_info, datum.octets(), datum.size(), datum.littleEndian);
    }

    DataPortStatus::Enum InPortCdrConsumer::send(const CdrDatum& datum)
    {
      CORBA::ULong length = static_cast<CORBA::ULong>(datum.size());
      // Wraps the octets without copying them; datum holds them for the
      // whole call.
      OpenRTM::CdrData data(length, length, const_cast<CORBA::Octet*>(datum.octets()), false);
      try
        {
          return toDataPortStatus(m_peer->put(data));
        }
      catch (const CORBA::SystemException& e)
        {
          // The answer changes only the log text; the result is CONNECTION_LOST either way.
          if (refusedForSize(e, datum.size()))
            {
              RTC_WARN(("the receiver refused a message of %zu bytes: above its ORB's message "
                        "limit; the receiver's corba.args -ORBgiopMaxMsgSize BYTES raises it "
                        "(put raised %s: the connection is lost)",
                        datum.size(), e._name()));
            }
          else
            {
              RTC_WARN(("put raised %s: the connection is lost", e._name()));
            }
          return DataPortStatus::CONNECTION_LOST;
        }
    }

    // Tells a refusal for size from a dead receiver. The limit is 2097152 bytes: a message of
    // exactly that size is not counted as refused, while one of 3145728 bytes leads to the
    // question below.
    bool InPortCdrConsumer::refusedForSize(const CORBA::SystemException& e, std::size_t bytes)
    {
      if (CORBA::COMM_FAILURE::_downcast(&e) == nullptr || bytes <= orbDefaultMessageLimit)
        return false;
      try
        {
          // This asks the peer over the ORB. If it still exists after the failed put, the size is
          // taken as the reason.
          return !m_peer->_non_existent();
        }
      catch (const CORBA::SystemException&)
        {
          return false; // gone: a dead receiver, not a refusal
        }
    }
  } // namespace detail
} // namespace RTC
