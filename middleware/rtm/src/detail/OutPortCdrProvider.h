// The sending end of one pull connection: the OpenRTM::OutPortCdr object a
// receiver calls get on. It hands out data from the connection's buffer,
// which the OutPort fills at every write; it never raises.
#ifndef RTM_DETAIL_OUTPORTCDRPROVIDER_H
#define RTM_DETAIL_OUTPORTCDRPROVIDER_H

#include "detail/PortOrb.h"

#include <rtm/CdrBufferBase.h>
#include <rtm/idl/DataPortSkel.h>

#include <memory>

namespace RTC
{
  namespace detail
  {
    class OutPortCdrProvider : public virtual POA_OpenRTM::OutPortCdr
    {
    public:
      // Activates a new provider in the root POA, which owns it from then
      // on (see RootPoaActivation).
      static OutPortCdrProvider* create(std::shared_ptr<CdrBufferBase> buffer);

      // One datum from the buffer, per its policies (by default the
      // latest written, again and again until a newer one is written):
      // PORT_OK with the octets; otherwise the buffer's answer as put
      // gives it (BUFFER_EMPTY before anything was written,
      // BUFFER_TIMEOUT, PORT_ERROR) with no octets. Asked by a remote
      // caller, the answer refers to the held datum's octets, which the
      // reply is marshalled from (see _dispatch); asked in the process,
      // the caller gets a copy of its own.
      OpenRTM::PortStatus get(OpenRTM::CdrData_out data) override;

      // Runs one remote request. The ORB marshals and sends the reply
      // before this returns, so the data a get refers to are kept alive
      // until then: however many callers ask at once, the datum is never
      // copied for them.
      CORBA::Boolean _dispatch(omniCallHandle& handle) override;

      // A new reference.
      OpenRTM::OutPortCdr_ptr reference() const;
      // Later gets on its reference get OBJECT_NOT_EXIST. The provider
      // must not be used afterwards.
      void deactivate();

    private:
      explicit OutPortCdrProvider(std::shared_ptr<CdrBufferBase> buffer);

      std::shared_ptr<CdrBufferBase> m_buffer;
      RootPoaActivation m_activation;
      OpenRTM::OutPortCdr_var m_ref;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_OUTPORTCDRPROVIDER_H
