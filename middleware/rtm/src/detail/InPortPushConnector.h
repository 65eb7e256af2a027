// The InPort end of one push connection: its InPortCdr provider, which
// fills the port's shared buffer, and reads from that buffer.
#ifndef RTM_DETAIL_INPORTPUSHCONNECTOR_H
#define RTM_DETAIL_INPORTPUSHCONNECTOR_H

#include "detail/ConnectorIdentity.h"
#include "detail/InPortCdrProvider.h"

#include <memory>

namespace RTC
{
  namespace detail
  {
    class InPortPushConnector : public ConnectorIdentity<InPortConnector>
    {
    public:
      // Takes over the provider; deactivates it when destroyed.
      InPortPushConnector(ConnectorInfo info, InPortCdrProvider* provider,
                          std::shared_ptr<CdrBufferBase> buffer);
      ~InPortPushConnector() override;

      InPortPushConnector(const InPortPushConnector&) = delete;
      InPortPushConnector& operator=(const InPortPushConnector&) = delete;

      // Data is accepted whether or not the component is active.
      void activate() override {}
      void deactivate() override {}

      // PORT_OK, BUFFER_EMPTY, BUFFER_TIMEOUT or PORT_ERROR.
      ReturnCode read(CdrDatum& datum) override;
      CdrBufferBase* getBuffer() override { return m_buffer.get(); }

      void setLittleEndian(bool little) { m_provider->setLittleEndian(little); }

    private:
      InPortCdrProvider* m_provider; // owned by the POA; deactivated here
      std::shared_ptr<CdrBufferBase> m_buffer;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_INPORTPUSHCONNECTOR_H
