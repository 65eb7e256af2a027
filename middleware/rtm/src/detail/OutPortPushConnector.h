// The OutPort end of one push connection: its publisher, which sends to the
// peer's InPortCdr object.
#ifndef RTM_DETAIL_OUTPORTPUSHCONNECTOR_H
#define RTM_DETAIL_OUTPORTPUSHCONNECTOR_H

#include "detail/ConnectorIdentity.h"
#include "detail/Publisher.h"

#include <memory>

namespace RTC
{
  namespace detail
  {
    class OutPortPushConnector : public ConnectorIdentity<OutPortConnector>
    {
    public:
      OutPortPushConnector(ConnectorInfo info, std::unique_ptr<Publisher> publisher)
        : ConnectorIdentity(std::move(info)), m_publisher(std::move(publisher))
      {
      }

      void activate() override { m_publisher->activate(); }
      void deactivate() override { m_publisher->deactivate(); }
      ReturnCode write(const CdrDatum& datum) override { return m_publisher->write(datum); }

    private:
      std::unique_ptr<Publisher> m_publisher;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_OUTPORTPUSHCONNECTOR_H
