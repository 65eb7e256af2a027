// The providers and consumers of one service port, and how a connector
// profile carries them (see rtm/CorbaPort.h).
#ifndef RTM_DETAIL_SERVICEINTERFACES_H
#define RTM_DETAIL_SERVICEINTERFACES_H

#include <rtm/CorbaConsumer.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/RTCSkel.h>

#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    class ServiceInterfaces
    {
    public:
      explicit ServiceInterfaces(const char* portName);
      ~ServiceInterfaces();

      ServiceInterfaces(const ServiceInterfaces&) = delete;
      ServiceInterfaces& operator=(const ServiceInterfaces&) = delete;

      // False when the instance name is taken or activation fails.
      bool addProvider(const std::string& instance, const std::string& type,
                       PortableServer::ServantBase& servant);
      bool addConsumer(const std::string& instance, const std::string& type,
                       CorbaConsumerBase& consumer);
      // The interface profiles, in registration order.
      PortInterfaceProfileList profiles() const;

      void activateProviders();
      void deactivateProviders();

      // descriptorPrefix is "<component>.port.<port>".
      void publish(const std::string& descriptorPrefix, SDOPackage::NVList& properties) const;
      // Gives each consumer the provider the profile names for it and
      // remembers which consumers the connection set.
      void subscribe(const std::string& descriptorPrefix, const ConnectorProfile& profile);
      void unsubscribe(const std::string& connectorId);

    private:
      struct Provider
      {
        std::string instance;
        std::string type;
        PortableServer::ServantBase* servant;
        PortableServer::ObjectId_var id;
        std::string ior;
        bool active;
      };
      struct Consumer
      {
        std::string instance;
        std::string type;
        CorbaConsumerBase* consumer;
        std::string connectorId; // of the connection that set it; "" when unset
      };

      bool nameTaken(const std::string& instance) const;
      // The stringified reference the profile offers this consumer; "".
      std::string providerFor(const std::string& descriptorPrefix, const Consumer& consumer,
                              const SDOPackage::NVList& properties) const;

      mutable std::mutex m_mutex; // guards both lists
      std::vector<Provider> m_providers;
      std::vector<Consumer> m_consumers;
      PortableServer::POA_var m_poa;
      mutable Logger rtclog;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_SERVICEINTERFACES_H
