/*
 * Pulls CDR data from a remote OutPortCdr object for an in port. fromProfile() finds the object in
 * a connector profile and builds the consumer around it. Each get() then makes one remote call,
 * turns its outcome into a DataPortStatus, and passes a PORT_OK answer through take(), which
 * checks the octets before the caller sees them. Errors go through failed(), and m_lastFailure
 * keeps a repeated one from filling the log.
 */
#include "detail/OutPortCdrConsumer.h"

#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"

#include <rtm/PeerFailure.h>

#include <omniORB4/minorCode.h>
#include <omniORB4/omniORB.h>

#include <string>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Used for log text only. get() handles four statuses itself, so it asks here just for
      // BUFFER_FULL and for values outside the listed ones.
      const char* portStatusName(OpenRTM::PortStatus status)
      {
        switch (status)
          {
          case OpenRTM::PORT_OK:
            return "PORT_OK";
          case OpenRTM::PORT_ERROR:
            return "PORT_ERROR";
          case OpenRTM::BUFFER_FULL:
            return "BUFFER_FULL";
          case OpenRTM::BUFFER_EMPTY:
            return "BUFFER_EMPTY";
          case OpenRTM::BUFFER_TIMEOUT:
            return "BUFFER_TIMEOUT";
          default:
            return "UNKNOWN_ERROR";
          }
      }

      CORBA::ULong callTimeoutMs(std::chrono::milliseconds timeout)
      {
        return static_cast<CORBA::ULong>(timeout.count());
      }

      // Whether the call ended at its time-out: TIMEOUT, or TRANSIENT where
      // the ORB is set to raise that instead.
      bool timedOut(const CORBA::SystemException& e)
      {
        // The minor code matters: a TRANSIENT raised for another reason, such as a refused
        // connection, must not count as a time-out here.
        return classifyFailure(e) == PeerFailure::Busy ||
               (CORBA::TRANSIENT::_downcast(&e) != nullptr &&
                e.minor() == omni::TRANSIENT_CallTimedout);
      }
    } // namespace

    // Returns null, after logging why, when the profile yields no usable object, so the caller has
    // to test the result. A nil object needs no branch of its own: narrowing nil gives nil, which
    // the next test catches.
    std::unique_ptr<OutPortCdrConsumer>
    OutPortCdrConsumer::fromProfile(const ConnectorProfile& profile, InPortBase::DatumCheck check,
                                    std::chrono::milliseconds timeout, const char* portName)
    {
      Logger rtclog(portName);
      try
        {
          CORBA::Object_var obj = profileObject(profile, key::outportIor, key::outportRef);
          // The narrow may ask the peer too.
          if (!CORBA::is_nil(obj))
            omniORB::setClientCallTimeout(obj, callTimeoutMs(timeout));
          OpenRTM::OutPortCdr_var peer = OpenRTM::OutPortCdr::_narrow(obj);
          if (CORBA::is_nil(peer))
            {
              RTC_ERROR(("the connector profile names no OutPortCdr object"));
              return nullptr;
            }
          return std::unique_ptr<OutPortCdrConsumer>(
            new OutPortCdrConsumer(peer, std::move(check), timeout, portName));
        }
      catch (const CORBA::SystemException& e)
        {
          RTC_ERROR(("the peer's OutPortCdr object is unusable (%s)", e._name()));
          return nullptr;
        }
    }

    OutPortCdrConsumer::OutPortCdrConsumer(OpenRTM::OutPortCdr_ptr peer,
                                           InPortBase::DatumCheck check,
                                           std::chrono::milliseconds timeout, const char* portName)
      : m_peer(OpenRTM::OutPortCdr::_duplicate(peer)), m_check(std::move(check)),
        m_timeout(timeout), m_lastFailure(DataPortStatus::PORT_OK), rtclog(portName)
    {
      // The time-out belongs to an object reference, and narrowing may have produced another one
      // than fromProfile() prepared, so it is set again on the reference that get() uses.
      omniORB::setClientCallTimeout(m_peer, callTimeoutMs(m_timeout));
    }

    DataPortStatus::Enum OutPortCdrConsumer::get(CdrDatum& datum)
    {
      OpenRTM::CdrData_var data;
      OpenRTM::PortStatus status;
      try
        {
          status = m_peer->get(data.out());
        }
      catch (const CORBA::SystemException& e)
        {
          // The message is a temporary string that lives until failed() has returned, so passing
          // its c_str() is enough as long as failed() does not keep the pointer.
          if (timedOut(e))
            return failed(DataPortStatus::RECV_TIMEOUT, ("the sender did not answer get within " +
                                                         std::to_string(m_timeout.count()) + " ms")
                                                          .c_str());
          return failed(DataPortStatus::CONNECTION_LOST,
                        (std::string("get raised ") + e._name()).c_str());
        }
      switch (status)
        {
        case OpenRTM::PORT_OK:
          return take(data._retn(), datum);
        case OpenRTM::BUFFER_EMPTY:
          // An empty buffer is normal when polling, so it is neither logged nor recorded in
          // m_lastFailure.
          return DataPortStatus::RECV_EMPTY;
        case OpenRTM::BUFFER_TIMEOUT:
          return failed(DataPortStatus::RECV_TIMEOUT, "the sender answered BUFFER_TIMEOUT");
        case OpenRTM::PORT_ERROR:
          return failed(DataPortStatus::PORT_ERROR, "the sender answered PORT_ERROR");
        default:
          return failed(DataPortStatus::UNKNOWN_ERROR,
                        (std::string("the sender answered ") + portStatusName(status)).c_str());
        }
    }

    // Takes ownership of data at once, so the early returns free it too. On failure datum is left
    // untouched.
    DataPortStatus::Enum OutPortCdrConsumer::take(OpenRTM::CdrData* data, CdrDatum& datum)
    {
      // The datum keeps the received sequence: no copy of its octets.
      std::shared_ptr<const OpenRTM::CdrData> received(data);
      const CORBA::Octet* octets = received->get_buffer();
      const std::size_t size = received->length();
      if (size == 0)
        return failed(DataPortStatus::PORT_ERROR, "the sender answered PORT_OK with no data");
      // A consumer without a check function refuses each datum rather than passing on unchecked
      // octets.
      if (!m_check || !m_check(octets, size, true))
        return failed(DataPortStatus::PORT_ERROR,
                      "the sender's datum does not decode as the port's type");
      // This shared pointer points at the octets but shares ownership of the whole sequence, which
      // is freed when the last copy of the datum goes.
      datum.data = std::shared_ptr<const CORBA::Octet>(received, octets);
      datum.length = size;
      datum.littleEndian = true;
      m_lastFailure = DataPortStatus::PORT_OK;
      return DataPortStatus::PORT_OK;
    }

    // Warns only when the status differs from the last recorded one. Three time-outs in a row give
    // one warning; time-out, success, time-out gives two, because take() resets m_lastFailure.
    DataPortStatus::Enum OutPortCdrConsumer::failed(DataPortStatus::Enum status, const char* what)
    {
      if (status != m_lastFailure)
        {
          RTC_WARN(("pull: %s (%s)", what, DataPortStatus::toString(status)));
        }
      m_lastFailure = status;
      return status;
    }
  } // namespace detail
} // namespace RTC
