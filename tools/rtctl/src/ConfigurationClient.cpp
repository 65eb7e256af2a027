/*
 * Reads and changes the configuration sets of one remote object through a stored Configuration
 * reference, with sdoCall around the remote operations. setValues sends a set's contents and
 * activate selects a set by id, as two separate calls. Their bool results are the remote side's
 * own answer.
 */
#include "detail/ConfigurationClient.h"

#include "detail/SdoCall.h"

namespace rtctl
{
  namespace detail
  {

    ConfigurationClient::ConfigurationClient(SDOPackage::Configuration_ptr configuration,
                                             std::string target)
      : configuration_(configuration), target_(std::move(target))
    {
    }

    SDOPackage::ConfigurationSetList* ConfigurationClient::sets() const
    {
      return sdoCall(target_, "get_configuration_sets",
                     [&] { return configuration_->get_configuration_sets(); });
    }

    // An empty result means that no active set is available: NotAvailable is handled inside the
    // lambda, before sdoCall could see it.
    std::string ConfigurationClient::activeSetId() const
    {
      // The explicit return type copies the id while set still owns it; a deduced const char*
      // would dangle.
      return sdoCall(target_, "get_active_configuration_set", [&]() -> std::string {
        try
          {
            SDOPackage::ConfigurationSet_var set = configuration_->get_active_configuration_set();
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
      return sdoCall(target_, "set_configuration_set_values",
                     [&] { return configuration_->set_configuration_set_values(set); });
    }

    bool ConfigurationClient::activate(const std::string& setId) const
    {
      return sdoCall(target_, "activate_configuration_set",
                     [&] { return configuration_->activate_configuration_set(setId.c_str()); });
    }

  } // namespace detail
} // namespace rtctl
