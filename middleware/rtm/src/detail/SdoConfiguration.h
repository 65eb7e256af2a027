// The SDO Configuration object of a component: configuration sets (through
// the component's ConfigAdmin), device profile, service profiles and
// organizations.
#ifndef RTM_DETAIL_SDOCONFIGURATION_H
#define RTM_DETAIL_SDOCONFIGURATION_H

#include <rtm/ConfigAdmin.h>
#include <rtm/RTC.h>
#include <rtm/SystemLogger.h>

#include <mutex>

namespace SDOPackage
{
  // Reference-counted servant; the component that creates it activates it,
  // deactivates it at finalization and gives up its reference on
  // destruction. It refers to the component's ConfigAdmin, so it must be
  // deactivated before the component is destroyed.
  class Configuration_impl : public virtual POA_SDOPackage::Configuration,
                             public virtual PortableServer::RefCountServantBase
  {
  public:
    explicit Configuration_impl(RTC::ConfigAdmin& configsets);
    ~Configuration_impl() override;

    CORBA::Boolean set_device_profile(const DeviceProfile& dProfile) override;
    CORBA::Boolean add_service_profile(const ServiceProfile& sProfile) override;
    CORBA::Boolean add_organization(Organization_ptr organization_object) override;
    CORBA::Boolean remove_service_profile(const char* id) override;
    CORBA::Boolean remove_organization(const char* organization_id) override;
    ParameterList* get_configuration_parameters() override;
    NVList* get_configuration_parameter_values() override;
    CORBA::Any* get_configuration_parameter_value(const char* name) override;
    CORBA::Boolean set_configuration_parameter(const char* name, const CORBA::Any& value) override;
    ConfigurationSetList* get_configuration_sets() override;
    ConfigurationSet* get_configuration_set(const char* config_id) override;
    CORBA::Boolean set_configuration_set_values(const ConfigurationSet& configuration_set) override;
    ConfigurationSet* get_active_configuration_set() override;
    CORBA::Boolean add_configuration_set(const ConfigurationSet& configuration_set) override;
    CORBA::Boolean remove_configuration_set(const char* config_id) override;
    CORBA::Boolean activate_configuration_set(const char* config_id) override;

    // Local access for the component's SDO operations (copies).
    DeviceProfile getDeviceProfile();
    OrganizationList getOrganizations();

    // Activates the servant in poa and returns its reference (new).
    Configuration_ptr activate(PortableServer::POA_ptr poa);
    // Removes it from its POA; idempotent.
    void deactivate();

  private:
    RTC::ConfigAdmin& m_configsets;
    RTC::Logger rtclog;

    // Guards m_deviceProfile, m_organizations and the activation state.
    // A leaf lock: no remote call is made while it is held.
    std::mutex m_mutex;
    DeviceProfile m_deviceProfile;
    OrganizationList m_organizations;
    PortableServer::POA_var m_poa;
    PortableServer::ObjectId_var m_objectId;
    bool m_active = false;
  };
} // namespace SDOPackage

#endif // RTM_DETAIL_SDOCONFIGURATION_H
