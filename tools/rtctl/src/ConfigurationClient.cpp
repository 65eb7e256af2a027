/*
 * Wraps one component's SDO configuration interface, sending each operation through sdoCall with
 * the target's name for error reports. Nothing is cached, so each call reads or changes the remote
 * state directly.
 */
#include "detail/ConfigurationClient.h"

#include "detail/SdoCall.h"

namespace rtctl
{
  namespace detail
  {

    ConfigurationClient::ConfigurationClient(SDOPackage::Configuration_ptr configuration,
                                             std::string target)
      : m_configuration(configuration), m_target(std::move(target))
    {
    }

    SDOPackage::ConfigurationSetList* ConfigurationClient::sets() const
    {
      return sdoCall(m_target, "get_configuration_sets",
                     [&] { return m_configuration->get_configuration_sets(); });
    }

    std::string ConfigurationClient::activeSetId() const
    {
      // The return type is spelled out because the two return statements, a C string and an empty
      // brace list, give the lambda nothing common to deduce.
      return sdoCall(m_target, "get_active_configuration_set", [&]() -> std::string {
        try
          {
            // The _var frees the returned set at the end of the block; the id is copied into the
            // std::string before that.
            SDOPackage::ConfigurationSet_var set = m_configuration->get_active_configuration_set();
            return set->id.in();
          }
        catch (const SDOPackage::NotAvailable&)
          {
            return {};
          }
      });
    }

    bool ConfigurationClient::setValues(const SDOPackage::ConfigurationSet& set) const
    {
      return sdoCall(m_target, "set_configuration_set_values",
                     [&] { return m_configuration->set_configuration_set_values(set); });
    }

    bool ConfigurationClient::activate(const std::string& setId) const
    {
      return sdoCall(m_target, "activate_configuration_set",
                     [&] { return m_configuration->activate_configuration_set(setId.c_str()); });
    }

  } // namespace detail
} // namespace rtctl
