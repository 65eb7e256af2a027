/*
 * Forwards four operations to one remote port, each through remoteCall() with the target's name
 * and the name of the operation.
 */
#include "detail/PortClient.h"

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {

    PortClient::PortClient(RTC::PortService_ptr port, std::string target)
      : m_port(port), m_target(std::move(target))
    {
    }

    // By the CORBA C++ mapping a structure returned by pointer belongs to the caller, who has to
    // release it, for example by holding it in a _var.
    RTC::PortProfile* PortClient::profile() const
    {
      return remoteCall(m_target, "get_port_profile", [&] { return m_port->get_port_profile(); });
    }

    RTC::ConnectorProfileList* PortClient::connectorProfiles() const
    {
      return remoteCall(m_target, "get_connector_profiles",
                        [&] { return m_port->get_connector_profiles(); });
    }

    RTC::ReturnCode_t PortClient::connect(RTC::ConnectorProfile& profile) const
    {
      return remoteCall(m_target, "connect", [&] { return m_port->connect(profile); });
    }

    RTC::ReturnCode_t PortClient::disconnect(const std::string& connectorId) const
    {
      return remoteCall(m_target, "disconnect",
                        [&] { return m_port->disconnect(connectorId.c_str()); });
    }

  } // namespace detail
} // namespace rtctl
