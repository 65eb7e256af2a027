#ifndef RTCTL_DETAIL_CONFIGURATIONCLIENT_H
#define RTCTL_DETAIL_CONFIGURATIONCLIENT_H

#include "SDOPackage.hh"

#include <string>

namespace rtctl
{
  namespace detail
  {

    // Calls on a component's SDO Configuration; failures name the target,
    // "configuration of <component path>".
    class ConfigurationClient
    {
    public:
      // Takes over the reference.
      ConfigurationClient(SDOPackage::Configuration_ptr configuration, std::string target);

      const std::string& target() const { return m_target; }

      SDOPackage::ConfigurationSetList* sets() const;
      // The active set's id; empty when none is active, which the component
      // reports (NotAvailable) while a change waits for activation.
      std::string activeSetId() const;
      bool setValues(const SDOPackage::ConfigurationSet& set) const;
      bool activate(const std::string& setId) const;

    private:
      SDOPackage::Configuration_var m_configuration;
      std::string m_target;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_CONFIGURATIONCLIENT_H
