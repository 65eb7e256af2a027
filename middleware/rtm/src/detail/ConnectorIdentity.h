// The part every connector shares: it is known by its connector info.
#ifndef RTM_DETAIL_CONNECTORIDENTITY_H
#define RTM_DETAIL_CONNECTORIDENTITY_H

#include <rtm/ConnectorBase.h>

#include <utility>

namespace RTC
{
  namespace detail
  {
    // Base: InPortConnector or OutPortConnector.
    template <class Base>
    class ConnectorIdentity : public Base
    {
    public:
      explicit ConnectorIdentity(ConnectorInfo info) : m_info(std::move(info)) {}

      const ConnectorInfo& profile() const override { return m_info; }
      const char* id() const override { return m_info.id.c_str(); }
      const char* name() const override { return m_info.name.c_str(); }

    private:
      ConnectorInfo m_info;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_CONNECTORIDENTITY_H
