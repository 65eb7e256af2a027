// A service port: offers CORBA objects of the component (providers) to the
// ports it connects to, and takes theirs into its consumers.
//
// On connect every provider is published in the connector profile, as
// "<component>.port.<port>.provided.<type>.<instance>" and as
// "port.<type>.<instance>", each with the object's stringified reference.
// A consumer takes the provider that the profile's
// "<component>.port.<port>.required.<type>.<instance>" names; without that
// key, the provider "port.<type>.<instance>" of its own instance name, or
// else the only provider of its type in the profile. Disconnecting releases
// what the connection gave the consumers.
#ifndef RTM_CORBAPORT_H
#define RTM_CORBAPORT_H

#include <rtm/CorbaConsumer.h>
#include <rtm/PortBase.h>

#include <memory>

namespace RTC
{
  namespace detail
  {
    class ServiceInterfaces;
  }

  class CorbaPort : public PortBase
  {
  public:
    // Adds "port.port_type" = "CorbaPort".
    explicit CorbaPort(const char* name);
    ~CorbaPort() override;

    // Activates provider in the root POA and offers it under the instance
    // name, which must be new to this port (false otherwise, or when the
    // object cannot be activated). The servant must outlive the port's
    // component or the port, whichever ends first; it is withdrawn when
    // the component finalises its ports and when the port is destroyed.
    bool registerProvider(const char* instance_name, const char* type_name,
                          PortableServer::ServantBase& provider);
    // consumer receives the provider a connection supplies; false when
    // the instance name is taken already.
    bool registerConsumer(const char* instance_name, const char* type_name,
                          CorbaConsumerBase& consumer);

    // The providers are offered again / withdrawn (their references give
    // OBJECT_NOT_EXIST while withdrawn).
    void activateInterfaces() override;
    void deactivateInterfaces() override;

  protected:
    ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) override;
    ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) override;
    void unsubscribeInterfaces(const ConnectorProfile& connector_profile) override;

  private:
    std::unique_ptr<detail::ServiceInterfaces> m_interfaces;
  };
} // namespace RTC

#endif // RTM_CORBAPORT_H
