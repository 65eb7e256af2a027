// The per-type and per-instance configuration a component takes from the
// manager's configuration and from component configuration files.
#ifndef RTM_DETAIL_COMPONENTOVERLAY_H
#define RTM_DETAIL_COMPONENTOVERLAY_H

#include <coil/Properties.h>

#include <string>

namespace RTC
{
  namespace detail
  {
    // Lowest to highest: the file named by "<category>.<type_name>.config_file",
    // the manager's "<category>.<type_name>" sub-tree, the file named by
    // "<category>.<instance_name>.config_file", the manager's
    // "<category>.<instance_name>" sub-tree. Keys are relative to those
    // sub-trees ("conf.default.x"). "config_file" is the list of the files
    // read (", "-joined; empty when none). A named file that cannot be read
    // throws StartupError naming it.
    coil::Properties componentOverlay(const coil::Properties& managerConfig,
                                      const std::string& category, const std::string& typeName,
                                      const std::string& instanceName);
  } // namespace detail
} // namespace RTC

#endif
