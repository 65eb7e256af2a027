/*
 * Reads a component through its remote interfaces into plain structs for the report and the graph.
 * inspectComponent drives the work: profile first, then execution contexts, ports with their
 * connections, and configuration. Failures are treated in two ways: a peer that cannot be asked,
 * or a context that fails, is noted in the result, while a ToolError from the component's own
 * profile, ports or configuration goes to the caller. Execution contexts are numbered by
 * contextSlots, and the same numbers appear in error texts. The remaining functions answer
 * narrower questions, such as a component's state or the port of a given name.
 */
#include "detail/Inspect.h"

#include "detail/ContextClient.h"
#include "detail/RemoteCall.h"
#include "detail/WireText.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* unknownState = "Unknown";
      constexpr const char* unreachable = "(unreachable)";

      // The instance name of a component met as a context owner or participant;
      // such peers may be gone without that making the report fail.
      std::string peerInstanceName(RTC::RTObject_ptr peer, const std::string& role)
      {
        // A nil peer gives an empty name, which the report prints as "-", apart from the
        // "(unreachable)" of a peer that failed to answer.
        if (CORBA::is_nil(peer))
          return {};
        try
          {
            // The reference still belongs to the caller's profile, so the client is given a
            // duplicate.
            const ComponentClient client(RTC::RTObject::_duplicate(peer), role);
            RTC::ComponentProfile_var profile = client.profile();
            // The text is copied into the returned string before the _var frees the profile.
            return profile->instance_name.in();
          }
        catch (const ToolError&)
          {
            return unreachable;
          }
      }

      std::string peerPortName(RTC::PortService_ptr peer)
      {
        // The caller has already left out nil references; a peer that fails is still listed, under
        // the placeholder name.
        try
          {
            const PortClient client(RTC::PortService::_duplicate(peer), "peer port");
            RTC::PortProfile_var profile = client.profile();
            return profile->name.in();
          }
        catch (const ToolError&)
          {
            return unreachable;
          }
      }

      ConnectionInfo inspectConnection(const RTC::ConnectorProfile& profile,
                                       RTC::PortService_ptr self)
      {
        const PropertyList properties = stringProperties(profile.properties);
        ConnectionInfo connection{profile.connector_id.in(),
                                  profile.name.in(),
                                  {},
                                  propertyValue(properties, keys::dataflowType),
                                  propertyValue(properties, keys::interfaceType),
                                  propertyValue(properties, keys::subscriptionType)};
        for (CORBA::ULong i = 0; i < profile.ports.length(); ++i)
          {
            RTC::PortService_ptr peer = profile.ports[i];
            // The connector lists all its ports, the asking one included. For a connector of A and
            // B asked through A, only B is kept as a peer.
            if (CORBA::is_nil(peer) || peer->_is_equivalent(self))
              continue;
            connection.peers.push_back(peerPortName(peer));
          }
        return connection;
      }

      void appendSlots(const RTC::ExecutionContextList& contexts, bool owned,
                       std::vector<ContextSlot>& slots)
      {
        for (CORBA::ULong i = 0; i < contexts.length(); ++i)
          {
            ContextSlot slot;
            slot.context = RTC::ExecutionContext::_duplicate(contexts[i]);
            // Numbering runs on across both calls: with two owned contexts (0 and 1), the first
            // participating one is 2. A nil reference also takes a number, so the later ones do
            // not shift.
            slot.index = slots.size();
            slot.owned = owned;
            slots.push_back(slot);
          }
      }

    } // namespace

    std::vector<ContextSlot> contextSlots(const ComponentClient& component)
    {
      // Owned contexts must come first, since the position in this list is the number shown for a
      // context.
      std::vector<ContextSlot> slots;
      RTC::ExecutionContextList_var owned = component.ownedContexts();
      appendSlots(owned.in(), true, slots);
      RTC::ExecutionContextList_var participating = component.participatingContexts();
      appendSlots(participating.in(), false, slots);
      return slots;
    }

    std::string contextTarget(const ComponentClient& component, std::size_t index)
    {
      return "execution context " + std::to_string(index) + " of " + component.target();
    }

    std::string componentState(const ComponentClient& component, const ContextSlot& slot)
    {
      // A component that is not alive in the context is reported as created, and the context is
      // not asked for its state.
      if (!component.isAlive(slot.context))
        return lifeCycleStateName(RTC::CREATED_STATE);
      const ContextClient context(slot.context, contextTarget(component, slot.index));
      return lifeCycleStateName(context.state(component.ref()));
    }

    std::string firstOwnedContextState(const ComponentClient& component)
    {
      RTC::ExecutionContextList_var owned = component.ownedContexts();
      // The length is tested first because an empty list has no element 0 to look at.
      if (owned->length() == 0 || CORBA::is_nil(owned[0]))
        return unknownState;
      ContextSlot slot;
      slot.context = RTC::ExecutionContext::_duplicate(owned[0]);
      return componentState(component, slot);
    }

    ContextInfo inspectContext(const ComponentClient& component, const ContextSlot& slot)
    {
      ContextInfo info;
      info.index = slot.index;
      info.owned = slot.owned;
      // Nothing can be asked of a nil reference, so the problem is recorded without a remote call.
      if (CORBA::is_nil(slot.context))
        {
          info.problem = "no context (nil reference)";
          return info;
        }
      try
        {
          // The first failing call ends the reading, and what was read before it stays in info.
          // The handle comes first because the report prints it even beside a problem.
          info.handle = component.contextHandle(slot.context);
          const ContextClient context(slot.context, contextTarget(component, slot.index));
          info.running = context.isRunning();
          RTC::ExecutionContextProfile_var profile = context.profile();
          info.kind = executionKindName(profile->kind);
          info.rate = profile->rate;
          // An owner that cannot be reached gives a placeholder name instead of throwing, so it
          // does not count as a problem of this context.
          info.owner = peerInstanceName(profile->owner, "owner of " + context.target());
          info.state = componentState(component, slot);
        }
      catch (const ToolError& failure)
        {
          info.problem = failure.what();
        }
      return info;
    }

    PortInfo inspectPort(const PortClient& port)
    {
      PortInfo info;
      RTC::PortProfile_var profile = port.profile();
      info.name = profile->name.in();
      info.properties = stringProperties(profile->properties);
      RTC::ConnectorProfileList_var connectors = port.connectorProfiles();
      // The port passes itself along so that it can be left out of its own peers. Each remaining
      // peer costs a further remote call for its name.
      for (CORBA::ULong i = 0; i < connectors->length(); ++i)
        info.connections.push_back(inspectConnection(connectors[i], port.ref()));
      return info;
    }

    ConfigurationInfo inspectConfiguration(const ConfigurationClient& configuration)
    {
      ConfigurationInfo info;
      SDOPackage::ConfigurationSetList_var sets = configuration.sets();
      for (CORBA::ULong i = 0; i < sets->length(); ++i)
        info.sets.push_back({sets[i].id.in(), stringProperties(sets[i].configuration_data)});
      // Asked for separately from the sets; the report marks the set whose id equals this one.
      info.activeSet = configuration.activeSetId();
      return info;
    }

    ConfigurationClient configurationOf(const ComponentClient& component)
    {
      return ConfigurationClient(component.configuration(),
                                 "configuration of " + component.target());
    }

    ComponentInfo inspectComponent(const ComponentClient& component, const std::string& entryName)
    {
      ComponentInfo info;
      // This is the name the caller found the component under; the instance name below is what the
      // component says of itself.
      info.name = entryName;
      RTC::ComponentProfile_var profile = component.profile();
      info.instanceName = profile->instance_name.in();
      info.typeName = profile->type_name.in();
      info.description = profile->description.in();
      info.version = profile->version.in();
      info.vendor = profile->vendor.in();
      info.category = profile->category.in();

      // A context that fails adds an entry with its problem and the loop goes on, unlike a port
      // below, where a failure abandons the whole component.
      for (const ContextSlot& slot : contextSlots(component))
        info.contexts.push_back(inspectContext(component, slot));

      RTC::PortServiceList_var ports = component.ports();
      for (CORBA::ULong i = 0; i < ports->length(); ++i)
        {
          // The port's name is not known until its profile is read, so error texts identify it by
          // position, as in "port 0 of ...".
          const PortClient port(RTC::PortService::_duplicate(ports[i]),
                                "port " + std::to_string(i) + " of " + component.target());
          info.ports.push_back(inspectPort(port));
        }

      info.configuration = inspectConfiguration(configurationOf(component));
      return info;
    }

    PortClient findPort(const ComponentClient& component, const std::string& portName,
                        const std::string& portTarget)
    {
      RTC::PortServiceList_var ports = component.ports();
      // Gathers the short names of the ports that did not match, for the error text.
      std::string known;
      for (CORBA::ULong i = 0; i < ports->length(); ++i)
        {
          PortClient port(RTC::PortService::_duplicate(ports[i]), portTarget);
          RTC::PortProfile_var profile = port.profile();
          const std::string name = profile->name.in();
          // Accepts the full or the short name, and the first match wins. Profiles are fetched one
          // at a time, so ports after the match are not asked.
          if (name == portName || shortPortName(name) == portName)
            return port;
          known += (known.empty() ? "" : ", ") + shortPortName(name);
        }
      // Reached when no port matched, so the list names every port the component has, or "none".
      throw ToolError::failure("no port '" + portName + "' on " + component.target() +
                               " (its ports: " + (known.empty() ? "none" : known) + ")");
    }

  } // namespace detail
} // namespace rtctl
