#pragma once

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

      RTC::PortService_ptr ref() const { return port_.in(); } // borrowed
      const std::string& target() const { return target_; }

      RTC::PortProfile* profile() const;
      RTC::ConnectorProfileList* connectorProfiles() const;
      RTC::ReturnCode_t connect(RTC::ConnectorProfile& profile) const;
      RTC::ReturnCode_t disconnect(const std::string& connectorId) const;

    private:
      RTC::PortService_var port_;
      std::string target_;
    };

  } // namespace detail
} // namespace rtctl
