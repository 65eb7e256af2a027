// The settings the manager reads while it runs, and the ones it gives each
// component it creates.
#include "detail/ManagerImpl.h"

#include <rtm/RTObject.h>

#include "detail/ComponentOverlay.h"
#include "detail/NameFormat.h"

#include <coil/stringutil.h>

namespace RTC
{
  namespace
  {
    // Manager keys every component inherits unless its own settings say
    // otherwise.
    const char* const inheritedKeys[] = {
      "config.version",
      "openrtm.name",
      "openrtm.version",
      "os.name",
      "os.release",
      "os.version",
      "os.arch",
      "os.hostname",
      "corba.endpoint",
      "corba.id",
      "exec_cxt.periodic.type",
      "exec_cxt.periodic.rate",
      "exec_cxt.evdriven.type",
      "logger.enable",
      "logger.log_level",
      "naming.enable",
      "naming.type",
      "naming.formats",
    };
  } // namespace

  bool detail::isYes(const std::string& value, bool defaultValue)
  {
    return coil::toBool(value, "YES", "NO", defaultValue);
  }

  bool Manager::Impl::isMaster()
  {
    return detail::isYes(setting("manager.is_master"), false);
  }

  std::string Manager::Impl::setting(const char* key)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    return config.getProperty(key);
  }

  void Manager::Impl::inheritManagerKeys(coil::Properties& prop)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    for (const char* key : inheritedKeys)
      if (config.findNode(key) != nullptr)
        prop.setProperty(key, config.getProperty(key));
  }

  // Component files and manager sub-trees over the component's properties,
  // then its naming formats and names.
  void Manager::Impl::configureComponent(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    const coil::Properties& props = comp->getProperties();
    comp->setProperties(detail::componentOverlay(config, props.getProperty("category"),
                                                 props.getProperty("type_name"),
                                                 props.getProperty("instance_name")));

    std::string formats =
      detail::normalizeNameFormats(comp->getProperties().getProperty("naming.formats"));
    coil::Properties namingProps;
    namingProps.setProperty("naming.formats", formats);
    namingProps.setProperty("naming.names",
                            detail::formatName(formats, comp->getProperties(), config));
    comp->setProperties(namingProps);
  }
} // namespace RTC
