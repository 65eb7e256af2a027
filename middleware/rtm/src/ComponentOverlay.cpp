/*
 * Builds the configuration a component gets from the manager's settings, in two levels: first its
 * type, then its instance. Each level loads its named file, then lays the manager's own sub-tree
 * over it. The instance level is merged last, so its values win over those of the type.
 */
#include "detail/ComponentOverlay.h"

#include "detail/ManagerConfiguration.h"

#include <coil/stringutil.h>

#include <fstream>
#include <vector>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      const char* const configFileKey = "config_file";

      // The overlay of one level ("<category>.<name>"): its file, then its
      // sub-tree of the manager's configuration when that holds more than
      // the file name.
      coil::Properties levelOverlay(const coil::Properties& managerConfig, const std::string& node,
                                    std::vector<std::string>& filesRead)
      {
        coil::Properties overlay;
        const coil::Properties* settings = managerConfig.findNode(node);
        if (settings == nullptr)
          return overlay;

        // An empty or absent entry means no file for this level. A named file that can't be read
        // stops start-up with a StartupError instead of being skipped.
        std::string file = settings->getProperty(configFileKey);
        if (!file.empty())
          {
            const std::string reason = unreadableReason(file);
            if (!reason.empty())
              throw StartupError("cannot read the component configuration file \"" + file + "\" (" +
                                 node + "." + configFileKey + "): " + reason);
            std::ifstream in(file);
            overlay.load(in);
            filesRead.push_back(file);
          }
        std::vector<std::string> keys = settings->propertyNames();
        // With config_file as the sole key there is nothing to lay over the file's contents.
        bool onlyFileName = keys.size() == 1 && keys[0] == configFileKey;
        if (!keys.empty() && !onlyFileName)
          overlay << *settings;
        return overlay;
      }
    } // namespace

    coil::Properties componentOverlay(const coil::Properties& managerConfig,
                                      const std::string& category, const std::string& typeName,
                                      const std::string& instanceName)
    {
      std::vector<std::string> filesRead;
      coil::Properties overlay = levelOverlay(managerConfig, category + "." + typeName, filesRead);
      overlay << levelOverlay(managerConfig, category + "." + instanceName, filesRead);
      // Set after both merges, since a merged sub-tree may bring its own config_file; the result
      // lists the files in reading order.
      overlay.setProperty(configFileKey, coil::flatten(filesRead));
      return overlay;
    }
  } // namespace detail
} // namespace RTC
