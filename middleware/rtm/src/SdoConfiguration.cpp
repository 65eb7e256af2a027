/*
 * CORBA servant through which remote callers read and change the configuration sets of a
 * ConfigAdmin, and which itself holds a device profile and a list of organizations. Incoming sets
 * have their key depth checked, become coil::Properties and go to m_configsets; outgoing sets take
 * the opposite path. m_mutex guards the profile, the organizations and the activation state, while
 * calls to m_configsets are made without it. Refusals reach the caller either as SDO exceptions or
 * as a false result, depending on the operation.
 */
#include "detail/SdoConfiguration.h"

#include "detail/KeyLevels.h"

#include <rtm/NVUtil.h>

#include <string>
#include <vector>

namespace SDOPackage
{
  namespace
  {
    // Null and "" count as the same, so callers can use the text as a C string once this returns
    // false.
    bool isEmpty(const char* text)
    {
      return text == nullptr || text[0] == '\0';
    }

    ConfigurationSet toConfigurationSet(const coil::Properties& set)
    {
      ConfigurationSet result;
      // The string members take ownership of a char* assigned to them and free it later, hence the
      // duplicates.
      result.id = CORBA::string_dup(set.getName().c_str());
      result.description = CORBA::string_dup(set["description"].c_str());
      NVUtil::copyFromProperties(result.configuration_data, set);
      return result;
    }

    // InvalidParameter when the set's id or one of its names is a key of
    // more levels than the middleware takes from outside.
    void checkKeyLevels(const ConfigurationSet& set)
    {
      if (!RTC::detail::withinKeyLevels(static_cast<const char*>(set.id)))
        throw InvalidParameter("the id has too many levels");
      if (RTC::detail::firstTooDeepName(set.configuration_data) != nullptr)
        throw InvalidParameter("a name has too many levels");
    }

    // The id becomes the name of the root node, which is where toConfigurationSet() reads it back
    // from.
    coil::Properties toProperties(const ConfigurationSet& set)
    {
      coil::Properties result(static_cast<const char*>(set.id));
      NVUtil::copyToProperties(result, set.configuration_data);
      return result;
    }
  } // namespace

  Configuration_impl::Configuration_impl(RTC::ConfigAdmin& configsets)
    : m_configsets(configsets), rtclog("sdo_config")
  {
  }

  Configuration_impl::~Configuration_impl() = default;

  // The servant keeps its own duplicate of the POA reference because deactivate() needs it later.
  // The reference returned belongs to the caller, who has to release it.
  Configuration_ptr Configuration_impl::activate(PortableServer::POA_ptr poa)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_poa = PortableServer::POA::_duplicate(poa);
    m_objectId = m_poa->activate_object(this);
    // Set only after activate_object() has succeeded; if that throws, deactivate() still finds
    // nothing to do.
    m_active = true;
    CORBA::Object_var obj = m_poa->id_to_reference(m_objectId.in());
    return ::SDOPackage::Configuration::_narrow(obj);
  }

  // Clears m_active and copies the POA and the object id under the lock, then calls the POA with
  // the lock released. A second call returns at once, even when the first attempt ended in an
  // exception, which is logged and not passed on.
  void Configuration_impl::deactivate()
  {
    PortableServer::POA_var poa;
    PortableServer::ObjectId_var id;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (!m_active)
        return;
      m_active = false;
      poa = m_poa;
      id = new PortableServer::ObjectId(m_objectId.in());
    }
    try
      {
        poa->deactivate_object(id.in());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_WARN_STR("cannot deactivate the configuration object: " << e._name());
      }
  }

  CORBA::Boolean Configuration_impl::set_device_profile(const DeviceProfile& dProfile)
  {
    RTC_TRACE(("set_device_profile()"));
    std::lock_guard<std::mutex> guard(m_mutex);
    m_deviceProfile = dProfile;
    return true;
  }

  CORBA::Boolean Configuration_impl::add_service_profile(const ServiceProfile& sProfile)
  {
    // No service consumer type is available, so no profile can be taken.
    RTC_TRACE(("add_service_profile()"));
    return false;
  }

  // A nil reference is refused because remove_organization() invokes an operation on each entry.
  // Duplicates are not looked for: an organization added twice takes two entries, and one removal
  // drops one of them.
  CORBA::Boolean Configuration_impl::add_organization(Organization_ptr organization_object)
  {
    RTC_TRACE(("add_organization()"));
    if (CORBA::is_nil(organization_object))
      throw InvalidParameter("nil organization");
    std::lock_guard<std::mutex> guard(m_mutex);
    CORBA::ULong n = m_organizations.length();
    m_organizations.length(n + 1);
    // The caller keeps ownership of an argument it passes in, so the list needs a reference of its
    // own.
    m_organizations[n] = Organization::_duplicate(organization_object);
    return true;
  }

  CORBA::Boolean Configuration_impl::remove_service_profile(const char* id)
  {
    RTC_TRACE(("remove_service_profile()"));
    if (isEmpty(id))
      throw InvalidParameter("empty id");
    return false;
  }

  // Works in two steps: the id is matched on a copy of the list, then the matching object is
  // searched for again in m_organizations under the lock. The second search is needed because the
  // list may have changed during the remote calls, so an index into the copy proves nothing about
  // the member. Returns false when no entry matches.
  CORBA::Boolean Configuration_impl::remove_organization(const char* organization_id)
  {
    RTC_TRACE(("remove_organization()"));
    if (isEmpty(organization_id))
      throw InvalidParameter("empty id");
    // The ids are asked for without the lock: each is a remote call.
    OrganizationList organizations = getOrganizations();
    for (CORBA::ULong i = 0; i < organizations.length(); ++i)
      {
        // An organization that cannot be reached is passed over, so that one dead peer does not
        // prevent the removal of another.
        try
          {
            CORBA::String_var id = organizations[i]->get_organization_id();
            if (std::string(id.in()) != organization_id)
              continue;
          }
        catch (const CORBA::Exception&)
          {
            continue;
          }
        std::lock_guard<std::mutex> guard(m_mutex);
        for (CORBA::ULong j = 0; j < m_organizations.length(); ++j)
          {
            if (!m_organizations[j]->_is_equivalent(organizations[i]))
              continue;
            // Closes the gap and keeps the order: removing B from A, B, C moves C to index 1 and
            // cuts the length to 2.
            for (CORBA::ULong k = j + 1; k < m_organizations.length(); ++k)
              m_organizations[k - 1] = m_organizations[k];
            m_organizations.length(m_organizations.length() - 1);
            return true;
          }
      }
    return false;
  }

  // The result is empty but not null, since the CORBA C++ mapping does not allow a null pointer to
  // be returned here. The caller owns it.
  ParameterList* Configuration_impl::get_configuration_parameters()
  {
    RTC_TRACE(("get_configuration_parameters()"));
    return new ParameterList;
  }

  NVList* Configuration_impl::get_configuration_parameter_values()
  {
    RTC_TRACE(("get_configuration_parameter_values()"));
    return new NVList;
  }

  CORBA::Any* Configuration_impl::get_configuration_parameter_value(const char* name)
  {
    RTC_TRACE(("get_configuration_parameter_value()"));
    if (isEmpty(name))
      throw InvalidParameter("empty name");
    return new CORBA::Any;
  }

  CORBA::Boolean Configuration_impl::set_configuration_parameter(const char* name,
                                                                 const CORBA::Any& value)
  {
    RTC_TRACE(("set_configuration_parameter()"));
    return true;
  }

  ConfigurationSetList* Configuration_impl::get_configuration_sets()
  {
    RTC_TRACE(("get_configuration_sets()"));
    // One copy serves for both the length and the elements, so the two agree even if sets are
    // added or removed meanwhile.
    const std::vector<coil::Properties> sets = m_configsets.getConfigurationSets();
    // The _var frees the list if a conversion throws; _retn() then passes ownership to the caller.
    ConfigurationSetList_var result = new ConfigurationSetList;
    result->length(static_cast<CORBA::ULong>(sets.size()));
    for (CORBA::ULong i = 0; i < result->length(); ++i)
      result[i] = toConfigurationSet(sets[i]);
    return result._retn();
  }

  ConfigurationSet* Configuration_impl::get_configuration_set(const char* config_id)
  {
    RTC_TRACE(("get_configuration_set()"));
    // Peers expect InternalError for both an empty and an unknown id.
    if (isEmpty(config_id))
      throw InternalError("empty id");
    if (!m_configsets.haveConfig(config_id))
      throw InternalError("no such configuration set");
    return new ConfigurationSet(toConfigurationSet(m_configsets.getConfigurationSet(config_id)));
  }

  CORBA::Boolean
  Configuration_impl::set_configuration_set_values(const ConfigurationSet& configuration_set)
  {
    RTC_TRACE(("set_configuration_set_values()"));
    if (isEmpty(configuration_set.id))
      throw InvalidParameter("empty id");
    // Done before toProperties(), so that no property tree is built from a key that is too deep.
    checkKeyLevels(configuration_set);
    if (!m_configsets.setConfigurationSetValues(toProperties(configuration_set)))
      throw InternalError("set_configuration_set_values failed");
    return true;
  }

  ConfigurationSet* Configuration_impl::get_active_configuration_set()
  {
    RTC_TRACE(("get_active_configuration_set()"));
    if (!m_configsets.isActive())
      throw NotAvailable("the configuration set has changed and is not active");
    return new ConfigurationSet(toConfigurationSet(m_configsets.getActiveConfigurationSet()));
  }

  // A refusal by m_configsets comes back as false here, whereas set_configuration_set_values()
  // turns it into InternalError.
  CORBA::Boolean
  Configuration_impl::add_configuration_set(const ConfigurationSet& configuration_set)
  {
    RTC_TRACE(("add_configuration_set()"));
    checkKeyLevels(configuration_set);
    return m_configsets.addConfigurationSet(toProperties(configuration_set));
  }

  CORBA::Boolean Configuration_impl::remove_configuration_set(const char* config_id)
  {
    RTC_TRACE(("remove_configuration_set()"));
    if (isEmpty(config_id))
      throw InvalidParameter("empty id");
    return m_configsets.removeConfigurationSet(config_id);
  }

  // A refusal by m_configsets is reported as InvalidParameter, so true is the only value ever
  // returned.
  CORBA::Boolean Configuration_impl::activate_configuration_set(const char* config_id)
  {
    RTC_TRACE(("activate_configuration_set()"));
    if (isEmpty(config_id))
      throw InvalidParameter("empty id");
    if (!m_configsets.activateConfigurationSet(config_id))
      throw InvalidParameter("hidden or unknown configuration set");
    return true;
  }

  DeviceProfile Configuration_impl::getDeviceProfile()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_deviceProfile;
  }

  // Returns a copy, so callers can go through it without holding m_mutex. They must not hold it
  // when calling either: std::mutex is not recursive, and locking it again here would be
  // undefined, typically a deadlock.
  OrganizationList Configuration_impl::getOrganizations()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_organizations;
  }
} // namespace SDOPackage
