/*
 * Offers and uses CORBA service interfaces on a port: registered providers and consumers are held
 * by ServiceInterfaces, and the port ties them to connections. publishInterfaces hands it a
 * connector's properties to write to, subscribeInterfaces hands it the connector's profile, and
 * both pass the same descriptor prefix. Unsubscribing goes by the connector id alone.
 */
#include <rtm/CorbaPort.h>

#include "detail/DataPortKeys.h"
#include "detail/ServiceInterfaces.h"

namespace RTC
{
  CorbaPort::CorbaPort(const char* name)
    : PortBase(name), m_interfaces(new detail::ServiceInterfaces(name))
  {
    addProperty(detail::key::portType, detail::value::corbaPort);
  }

  CorbaPort::~CorbaPort()
  {
    deactivateServant();
    m_interfaces->deactivateProviders();
  }

  bool CorbaPort::registerProvider(const char* instance_name, const char* type_name,
                                   PortableServer::ServantBase& provider)
  {
    if (!m_interfaces->addProvider(instance_name, type_name, provider))
      return false;
    // The port profile holds its own copy of the interface list, so it is refreshed after a
    // registration; a refused one leaves it alone.
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    m_profile.interfaces = m_interfaces->profiles();
    return true;
  }

  bool CorbaPort::registerConsumer(const char* instance_name, const char* type_name,
                                   CorbaConsumerBase& consumer)
  {
    if (!m_interfaces->addConsumer(instance_name, type_name, consumer))
      return false;
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    m_profile.interfaces = m_interfaces->profiles();
    return true;
  }

  void CorbaPort::activateInterfaces()
  {
    m_interfaces->activateProviders();
  }

  void CorbaPort::deactivateInterfaces()
  {
    m_interfaces->deactivateProviders();
  }

  namespace
  {
    // "<component>.port.<port>" for the port named "<component>.<port>".
    std::string descriptorPrefix(const std::string& owner, const std::string& portName)
    {
      // The dot is part of the comparison: with owner "arm0", "arm0.svc" gives "arm0.port.svc",
      // while "arm01.svc" does not match and gives "arm0.port.arm01.svc".
      if (portName.compare(0, owner.size() + 1, owner + ".") != 0)
        return owner + ".port." + portName;
      return owner + ".port" + portName.substr(owner.size());
    }
  } // namespace

  ReturnCode_t CorbaPort::publishInterfaces(ConnectorProfile& connector_profile)
  {
    // Asked first, so that a refusal returns before this port's interfaces are published into the
    // properties.
    ReturnCode_t limit = _publishInterfaces();
    if (limit != RTC_OK)
      return limit;
    m_interfaces->publish(descriptorPrefix(m_ownerInstanceName, getName()),
                          connector_profile.properties);
    return RTC_OK;
  }

  ReturnCode_t CorbaPort::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    m_interfaces->subscribe(descriptorPrefix(m_ownerInstanceName, getName()), connector_profile);
    return RTC_OK;
  }

  void CorbaPort::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    m_interfaces->unsubscribe(static_cast<const char*>(connector_profile.connector_id));
  }
} // namespace RTC
