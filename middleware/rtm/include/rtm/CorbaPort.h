// A service port: connects like any port but carries no data. Only the
// connection protocol is provided; service interfaces are not published.
#ifndef RTM_CORBAPORT_H
#define RTM_CORBAPORT_H

#include <rtm/PortBase.h>

namespace RTC
{
  class CorbaPort : public PortBase
  {
  public:
    // Adds "port.port_type" = "CorbaPort".
    explicit CorbaPort(const char* name);
    ~CorbaPort() override;

    void activateInterfaces() override;
    void deactivateInterfaces() override;

  protected:
    ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) override;
    ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) override;
    void unsubscribeInterfaces(const ConnectorProfile& connector_profile) override;
  };
} // namespace RTC

#endif // RTM_CORBAPORT_H
