#ifndef RTCTL_DETAIL_INSPECT_H
#define RTCTL_DETAIL_INSPECT_H

#include "RTC.hh"

#include <string>
#include <vector>

#include "detail/ComponentClient.h"
#include "detail/ConfigurationClient.h"
#include "detail/PortClient.h"
#include "rtctl/ComponentInfo.h"

namespace rtctl
{
  namespace detail
  {

    // An execution context of a component at the index "-e" addresses it by:
    // the owned contexts first, then the participating ones.
    struct ContextSlot
    {
      RTC::ExecutionContext_var context;
      std::size_t index = 0;
      bool owned = true;
    };

    std::vector<ContextSlot> contextSlots(const ComponentClient& component);
    // "execution context <index> of <component path>"
    std::string contextTarget(const ComponentClient& component, std::size_t index);

    // The component's state in the context: "Created" while the component is
    // not alive in it, else the state the context reports.
    std::string componentState(const ComponentClient& component, const ContextSlot& slot);
    // The state in the first owned context; "Unknown" when there is none.
    std::string firstOwnedContextState(const ComponentClient& component);

    ContextInfo inspectContext(const ComponentClient& component, const ContextSlot& slot);
    PortInfo inspectPort(const PortClient& port);
    ConfigurationInfo inspectConfiguration(const ConfigurationClient& configuration);
    ComponentInfo inspectComponent(const ComponentClient& component, const std::string& entryName);

    ConfigurationClient configurationOf(const ComponentClient& component);
    // The port named by its short name (or full "<instance>.<name>"); throws
    // ToolError naming the ports there are when the component has none of it.
    PortClient findPort(const ComponentClient& component, const std::string& portName,
                        const std::string& portTarget);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_INSPECT_H
