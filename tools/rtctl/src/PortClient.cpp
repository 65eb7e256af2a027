/*
 * Wraps one port reference so that each operation goes through remoteCall with the target text and
 * the operation name for its error messages.
 */
#include "detail/PortClient.h"

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {

    PortClient::PortClient(RTC::PortService_ptr port, std::string target)
      : port_(port), target_(std::move(target))
    {
    }

    // The caller owns the returned profile and has to release it, best by holding it in a _var.
    RTC::PortProfile* PortClient::profile() const
    {
      return remoteCall(target_, "get_port_profile", [&] { return port_->get_port_profile(); });
    }

    RTC::ConnectorProfileList* PortClient::connectorProfiles() const
    {
      return remoteCall(target_, "get_connector_profiles",
                        [&] { return port_->get_connector_profiles(); });
    }

    // A refusal by the port comes back as the return code, so callers must check it.
    RTC::ReturnCode_t PortClient::connect(RTC::ConnectorProfile& profile) const
    {
      return remoteCall(target_, "connect", [&] { return port_->connect(profile); });
    }

    RTC::ReturnCode_t PortClient::disconnect(const std::string& connectorId) const
    {
      return remoteCall(target_, "disconnect",
                        [&] { return port_->disconnect(connectorId.c_str()); });
    }

  } // namespace detail
} // namespace rtctl
