// The OutPort end of one push connection: its publisher, which sends to the
// peer's InPortCdr object.
#ifndef RTM_DETAIL_OUTPORTPUSHCONNECTOR_H
#define RTM_DETAIL_OUTPORTPUSHCONNECTOR_H

#include "detail/Publisher.h"

#include <rtm/ConnectorBase.h>

#include <memory>

namespace RTC
{
  namespace detail
  {
    class OutPortPushConnector : public OutPortConnector
    {
    public:
      OutPortPushConnector(ConnectorInfo info, std::unique_ptr<Publisher> publisher)
        : m_info(std::move(info)), m_publisher(std::move(publisher))
      {
      }

      const ConnectorInfo& profile() const override { return m_info; }
      const char* id() const override { return m_info.id.c_str(); }
      const char* name() const override { return m_info.name.c_str(); }
      void activate() override { m_publisher->activate(); }
      void deactivate() override { m_publisher->deactivate(); }
      ReturnCode write(const CdrDatum& datum) override { return m_publisher->write(datum); }

    private:
      ConnectorInfo m_info;
      std::unique_ptr<Publisher> m_publisher;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_OUTPORTPUSHCONNECTOR_H
