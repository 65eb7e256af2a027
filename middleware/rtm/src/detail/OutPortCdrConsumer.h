// The InPort's handle on the peer's OpenRTM::OutPortCdr object in a pull
// connection.
#ifndef RTM_DETAIL_OUTPORTCDRCONSUMER_H
#define RTM_DETAIL_OUTPORTCDRCONSUMER_H

#include <rtm/InPortBase.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/RTCSkel.h>

#include <chrono>
#include <memory>

namespace RTC
{
  namespace detail
  {
    class OutPortCdrConsumer
    {
    public:
      // From the profile's "dataport.corba_cdr.outport_ior" when it is a
      // string, else from "dataport.corba_cdr.outport_ref", narrowed to
      // OutPortCdr. Null, with the reason logged, when neither yields such
      // an object. check tells whether octets decode as one value of the
      // port's type. Every call to the peer waits at most timeout.
      static std::unique_ptr<OutPortCdrConsumer> fromProfile(const ConnectorProfile& profile,
                                                             InPortBase::DatumCheck check,
                                                             std::chrono::milliseconds timeout,
                                                             const char* portName);

      // One get; the datum is plain little-endian CDR. PORT_OK; RECV_EMPTY
      // (the sender has nothing yet); RECV_TIMEOUT when the sender answers
      // BUFFER_TIMEOUT or does not answer within the time-out (a stopped
      // or overloaded process: the connection stays); PORT_ERROR for the
      // sender's error and for an empty or undecodable datum;
      // UNKNOWN_ERROR for any other answer; CONNECTION_LOST when the call
      // raises otherwise. A failure is logged at WARN when it differs from
      // the one before, so a reader polling a broken or stopped sender logs
      // it once. Not
      // reentrant: the port calls it under its connection lock.
      DataPortStatus::Enum get(CdrDatum& datum);

    private:
      OutPortCdrConsumer(OpenRTM::OutPortCdr_ptr peer, InPortBase::DatumCheck check,
                         std::chrono::milliseconds timeout, const char* portName);

      // The datum of a PORT_OK answer, checked.
      DataPortStatus::Enum take(OpenRTM::CdrData* data, CdrDatum& datum);
      DataPortStatus::Enum failed(DataPortStatus::Enum status, const char* what);

      OpenRTM::OutPortCdr_var m_peer;
      InPortBase::DatumCheck m_check;
      std::chrono::milliseconds m_timeout;
      DataPortStatus::Enum m_lastFailure;
      Logger rtclog;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_OUTPORTCDRCONSUMER_H
