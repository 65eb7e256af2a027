/*
 * Keeps the CORBA service providers and consumers of one port and links them when connectors are
 * made. Providers are activated in the POA as they are added, and publish() writes their
 * references into a connector's properties. subscribe() then searches such properties for a
 * provider for each consumer, and unsubscribe() releases the consumers bound through a given
 * connector. Since the search relies on the key names that publish() builds, the two must change
 * together. One mutex guards both lists.
 */
#include "detail/ServiceInterfaces.h"

#include "detail/ConnectorProperties.h"
#include "detail/PortOrb.h"

#include <rtm/NVUtil.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // compare() clips the range to the text's length, so a text shorter than a prefix simply
      // does not match.
      bool isReference(const std::string& text)
      {
        return text.compare(0, 4, "IOR:") == 0 || text.compare(0, 9, "corbaloc:") == 0;
      }
    } // namespace

    ServiceInterfaces::ServiceInterfaces(const char* portName)
      : m_poa(portRootPoa()), rtclog(portName)
    {
    }

    ServiceInterfaces::~ServiceInterfaces()
    {
      // The POA was given raw servant pointers, so the objects are taken out of it before this
      // list of them goes away.
      deactivateProviders();
    }

    // Providers and consumers share one set of instance names. The caller holds m_mutex; taking it
    // here again would deadlock, as std::mutex is not recursive.
    bool ServiceInterfaces::nameTaken(const std::string& instance) const
    {
      for (const Provider& provider : m_providers)
        if (provider.instance == instance)
          return true;
      for (const Consumer& consumer : m_consumers)
        if (consumer.instance == instance)
          return true;
      return false;
    }

    bool ServiceInterfaces::addProvider(const std::string& instance, const std::string& type,
                                        PortableServer::ServantBase& servant)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (nameTaken(instance))
        {
          RTC_ERROR(("registerProvider: the instance name %s is taken", instance.c_str()));
          return false;
        }
      Provider provider{instance, type, &servant, nullptr, "", false};
      try
        {
          // The id and the reference text are kept with the provider: the id lets
          // activateProviders() bring back the same object, and the text is what publish() hands
          // out.
          provider.id = m_poa->activate_object(&servant);
          CORBA::Object_var obj = m_poa->id_to_reference(provider.id.in());
          provider.ior = objectToString(obj);
          provider.active = true;
        }
      catch (const CORBA::Exception& e)
        {
          RTC_ERROR(
            ("registerProvider: %s could not be activated (%s)", instance.c_str(), e._name()));
          return false;
        }
      // Added only after activation succeeded, so a provider in the list has an id and a
      // reference.
      m_providers.push_back(std::move(provider));
      return true;
    }

    bool ServiceInterfaces::addConsumer(const std::string& instance, const std::string& type,
                                        CorbaConsumerBase& consumer)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (nameTaken(instance))
        {
          RTC_ERROR(("registerConsumer: the instance name %s is taken", instance.c_str()));
          return false;
        }
      // The empty last field is the connector id and means that the consumer is not bound.
      m_consumers.push_back(Consumer{instance, type, &consumer, ""});
      return true;
    }

    PortInterfaceProfileList ServiceInterfaces::profiles() const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      PortInterfaceProfileList list;
      auto append = [&list](const std::string& instance, const std::string& type,
                            PortInterfacePolarity polarity) {
        // A CORBA sequence has no append, so it is lengthened by one and the new last element
        // filled in. Assigning a const char* to a string member copies the text, so the list does
        // not depend on the stored strings.
        CORBA::ULong n = list.length();
        list.length(n + 1);
        list[n].instance_name = instance.c_str();
        list[n].type_name = type.c_str();
        list[n].polarity = polarity;
      };
      for (const Provider& provider : m_providers)
        append(provider.instance, provider.type, PROVIDED);
      for (const Consumer& consumer : m_consumers)
        append(consumer.instance, consumer.type, REQUIRED);
      return list;
    }

    void ServiceInterfaces::activateProviders()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Provider& provider : m_providers)
        {
          if (provider.active)
            continue;
          try
            {
              // Activating under the old id, not a new one, keeps references that were published
              // earlier valid. If this throws, active stays false and the next call tries again.
              m_poa->activate_object_with_id(provider.id.in(), provider.servant);
              provider.active = true;
            }
          catch (const CORBA::Exception& e)
            {
              RTC_ERROR(("provider %s could not be activated again (%s)", provider.instance.c_str(),
                         e._name()));
            }
        }
    }

    void ServiceInterfaces::deactivateProviders()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Provider& provider : m_providers)
        {
          if (!provider.active)
            continue;
          // Cleared before the call, so a provider whose deactivation throws also counts as
          // inactive: a second call, such as the destructor's, passes over it.
          provider.active = false;
          try
            {
              m_poa->deactivate_object(provider.id.in());
            }
          catch (const CORBA::Exception& e)
            {
              RTC_ERROR(("provider %s could not be deactivated (%s)", provider.instance.c_str(),
                         e._name()));
            }
        }
    }

    void ServiceInterfaces::publish(const std::string& descriptorPrefix,
                                    SDOPackage::NVList& properties) const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const Provider& provider : m_providers)
        {
          // With prefix "P", type "Svc" and instance "s0", the entries are "P.provided.Svc.s0" and
          // "port.Svc.s0", both holding the same reference. providerFor() uses the first form for
          // explicit choices and for the search by type, the second for a match by name.
          const std::string name = provider.type + "." + provider.instance;
          appendEntry(properties, NVUtil::newNV((descriptorPrefix + ".provided." + name).c_str(),
                                                provider.ior.c_str()));
          appendEntry(properties, NVUtil::newNV(("port." + name).c_str(), provider.ior.c_str()));
        }
    }

    // Tries three sources in order: an explicit choice, a provider with the same type and instance
    // name, then the single provider of that type. An empty result means none was found, and
    // subscribe() leaves the consumer as it was.
    std::string ServiceInterfaces::providerFor(const std::string& descriptorPrefix,
                                               const Consumer& consumer,
                                               const SDOPackage::NVList& properties) const
    {
      const std::string name = consumer.type + "." + consumer.instance;
      // An explicit choice: the value names a provider's descriptor.
      const std::string chosen =
        NVUtil::toString(properties, (descriptorPrefix + ".required." + name).c_str());
      // An explicit choice is final: if the descriptor it names yields nothing, the later steps
      // are not tried.
      if (!chosen.empty())
        return isReference(chosen) ? chosen : NVUtil::toString(properties, chosen.c_str());
      std::string sameName = NVUtil::toString(properties, ("port." + name).c_str());
      if (!sameName.empty())
        return sameName;
      // The only provider of the consumer's type.
      const std::string typePart = ".provided." + consumer.type + ".";
      std::string found;
      int count = 0;
      for (CORBA::ULong i = 0; i < properties.length(); ++i)
        {
          const std::string key(properties[i].name);
          const std::size_t at = key.find(typePart);
          // A further dot after the type means that the type itself goes on: for type "A", the key
          // "P.provided.A.B.s0" leaves "B.s0" and is skipped, while "P.provided.A.s0" leaves "s0"
          // and counts.
          if (at == std::string::npos || key.find('.', at + typePart.size()) != std::string::npos)
            continue;
          ++count;
          found = NVUtil::toString(properties, key.c_str());
        }
      // With two or more matches the choice would be arbitrary, so none is made.
      return count == 1 ? found : std::string();
    }

    void ServiceInterfaces::subscribe(const std::string& descriptorPrefix,
                                      const ConnectorProfile& profile)
    {
      CORBA::ORB_var orb = portOrb();
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Consumer& consumer : m_consumers)
        {
          const std::string ior = providerFor(descriptorPrefix, consumer, profile.properties);
          if (ior.empty())
            continue;
          try
            {
              CORBA::Object_var obj = orb->string_to_object(ior.c_str());
              // The connector id is recorded only when the object was accepted. If a later
              // connector also offers a provider, its id replaces this one, and unsubscribing the
              // earlier connector then leaves the consumer bound. A failure concerns this consumer
              // alone and the loop goes on.
              if (consumer.consumer->setObject(obj))
                consumer.connectorId = static_cast<const char*>(profile.connector_id);
              else
                RTC_ERROR(("consumer %s: the provider offered is not a %s",
                           consumer.instance.c_str(), consumer.type.c_str()));
            }
          catch (const CORBA::Exception& e)
            {
              RTC_ERROR(("consumer %s: the provider's reference is unusable (%s)",
                         consumer.instance.c_str(), e._name()));
            }
        }
    }

    void ServiceInterfaces::unsubscribe(const std::string& connectorId)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Consumer& consumer : m_consumers)
        {
          // The test for an empty id keeps an empty argument from matching the consumers that are
          // not bound.
          if (consumer.connectorId.empty() || consumer.connectorId != connectorId)
            continue;
          consumer.consumer->releaseObject();
          consumer.connectorId.clear();
        }
    }
  } // namespace detail
} // namespace RTC
