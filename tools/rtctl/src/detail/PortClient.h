#ifndef RTCTL_DETAIL_PORTCLIENT_H
#define RTCTL_DETAIL_PORTCLIENT_H

#include "RTC.hh"

#include <string>

namespace rtctl
{
  namespace detail
  {

    // Calls on one port; failures name the port's path.
    class PortClient
    {
    public:
      // Takes over the reference.
      PortClient(RTC::PortService_ptr port, std::string target);

      RTC::PortService_ptr ref() const { return m_port.in(); } // borrowed
      const std::string& target() const { return m_target; }

      RTC::PortProfile* profile() const;
      RTC::ConnectorProfileList* connectorProfiles() const;
      RTC::ReturnCode_t connect(RTC::ConnectorProfile& profile) const;
      RTC::ReturnCode_t disconnect(const std::string& connectorId) const;

    private:
      RTC::PortService_var m_port;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_PORTCLIENT_H
