#include "detail/Verbs.h"

#include <chrono>
#include <functional>
#include <map>

#include "detail/Completion.h"
#include "detail/ContextClient.h"
#include "detail/DataVerbs.h"
#include "detail/GraphVerb.h"
#include "detail/Inspect.h"
#include "detail/Listing.h"
#include "detail/ManagerVerbs.h"
#include "detail/RecordVerbs.h"
#include "detail/RemoveVerb.h"
#include "detail/StepVerbs.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/ConfigConstraint.h"
#include "rtctl/ConnectorProperties.h"
#include "rtctl/Format.h"
#include "rtctl/StepCommandLine.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // How long act, deact and reset wait for the state they asked for.
      constexpr std::chrono::milliseconds statePatience{3000};

      // Turns a return code into an exception, for calls that answer with a code. With
      // BAD_PARAMETER and "exit of X" the message reads "exit of X returned BAD_PARAMETER".
      void requireOk(RTC::ReturnCode_t code, const std::string& what)
      {
        if (code != RTC::RTC_OK)
          throw ToolError::failure(what + " returned " + returnCodeName(code));
      }

      // The last name of the path, or the path's whole text when it has no names, since back() on
      // an empty list is undefined.
      std::string entryName(const ObjectPath& path)
      {
        return path.names.empty() ? path.text() : formatNameComponent(path.names.back());
      }

      void listVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const std::string text = invocation.operands.empty() ? "" : invocation.operands[0];
        // A missing operand arrives here as empty text, and session.parse decides which path that
        // means. A port path is refused before anything is listed, as wrong usage and not as a
        // failed operation.
        const ObjectPath path = session.parse(text);
        if (path.isPortPath())
          throw ToolError::usage("ls: '" + text + "' names a port");
        listPath(session, path, invocation.has('l'), invocation.has('R'), invocation.has('C'), out);
      }

      void catVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const ObjectPath path = session.parse(invocation.operands[0]);
        // The path is parsed once and used twice: to resolve the component and to give the output
        // its name.
        const ComponentInfo info = inspectComponent(session.component(path), entryName(path));
        out << formatComponent(info, invocation.has('a'));
      }

      void contextAction(ComponentAction action, const Invocation& invocation, Session& session,
                         std::ostream& out)
      {
        const ComponentClient component = session.component(invocation.operands[0]);
        const std::size_t index = std::stoul(invocation.option('e').value_or("0"));
        const std::vector<ContextSlot> slots = contextSlots(component);
        if (index >= slots.size())
          throw ToolError::failure("no execution context " + std::to_string(index) + " on " +
                                   component.target() + " (it has " + std::to_string(slots.size()) +
                                   ")");
        const ContextSlot& slot = slots[index];
        const std::string target = contextTarget(component, index);
        if (CORBA::is_nil(slot.context))
          throw ToolError::failure(target + " is a nil reference");

        const ContextClient context(slot.context, target);
        const RTC::LifeCycleState before = context.state(component.ref());
        const RTC::ReturnCode_t code = context.apply(action, component.ref());
        requireOk(code, std::string(operationName(action)) + " in " + target);
        // The context carries the change out on a later cycle, where the
        // component's own callback may still fail.
        const RTC::LifeCycleState wanted = targetState(action);
        const RTC::LifeCycleState reached =
          context.awaitState(component.ref(), before, wanted, statePatience);
        if (reached != wanted)
          throw ToolError::failure(
            std::string(operationName(action)) + " in " + target + " returned RTC_OK, but " +
            component.target() + " is " + (reached == RTC::ERROR_STATE ? "in " : "still in ") +
            lifeCycleStateId(reached) +
            (reached == RTC::ERROR_STATE
               ? std::string(" (its log names the reason)")
               : " after " + std::to_string(statePatience.count() / 1000) + " s"));
        out << returnCodeName(code) << "\n";
      }

      // Returns a pointer into configuration.sets, or null when no set has the id. The pointer is
      // valid only while that object lives and its sets stay unchanged.
      const ConfigSetInfo* findSet(const ConfigurationInfo& configuration, const std::string& id)
      {
        for (const ConfigSetInfo& set : configuration.sets)
          if (set.id == id)
            return &set;
        return nullptr;
      }

      // Changes one value of a set; a change to the active set is activated
      // again so the component applies it.
      void setConfigurationValue(const ConfigurationClient& configuration,
                                 const std::string& setOption, const std::string& key,
                                 const std::string& value)
      {
        const ConfigurationInfo current = inspectConfiguration(configuration);
        const std::string setId = setOption.empty() ? current.activeSet : setOption;
        if (setId.empty())
          throw ToolError::failure("no configuration set is active in " + configuration.target() +
                                   "; name one with -s SET");
        const ConfigSetInfo* set = findSet(current, setId);
        if (!set)
          throw ToolError::failure("no configuration set '" + setId + "' in " +
                                   configuration.target());
        if (!hasProperty(set->values, key))
          throw ToolError::failure("configuration set '" + setId + "' in " +
                                   configuration.target() + " has no parameter '" + key + "'");

        // A component publishes what it cannot use; such a value is refused
        // here, where the component itself could only log it later.
        const ConfigSetInfo* constraints = findSet(current, constraintSetId);
        if (constraints && setId != constraintSetId)
          {
            const std::string refusal =
              constraintRefusal(propertyValue(constraints->values, key), value);
            if (!refusal.empty())
              throw ToolError::failure(configuration.target() + " refuses " + key + " = '" + value +
                                       "': " + refusal + " (its " + constraintSetId + "." + key +
                                       ")");
          }

        PropertyList values = set->values;
        for (auto& entry : values)
          if (entry.first == key)
            entry.second = value;
        SDOPackage::ConfigurationSet changed;
        changed.id = setId.c_str();
        changed.configuration_data = toNVList(values);
        if (!configuration.setValues(changed))
          throw ToolError::failure("set_configuration_set_values on " + configuration.target() +
                                   " refused '" + setId + "'");
        if (setId == current.activeSet && !configuration.activate(setId))
          throw ToolError::failure("activate_configuration_set on " + configuration.target() +
                                   " refused '" + setId + "'");
      }

      // The operand count and second operand choose the form: one operand prints the
      // configuration, "set" changes operands[2] to operands[3], and any other word activates the
      // set named by operands[2]. That activation happens inside the last else-if condition, so
      // its body runs only on refusal. Both changing forms print nothing on success.
      void confVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const std::vector<std::string>& operands = invocation.operands;
        const ConfigurationClient configuration = configurationOf(session.component(operands[0]));
        if (operands.size() == 1)
          {
            out << formatConfiguration(inspectConfiguration(configuration), invocation.has('a'));
          }
        else if (operands[1] == "set")
          {
            // A missing -s becomes an empty string, which setConfigurationValue takes to mean the
            // active set.
            setConfigurationValue(configuration, invocation.option('s').value_or(""), operands[2],
                                  operands[3]);
          }
        else if (!configuration.activate(operands[2]))
          {
            throw ToolError::failure("activate_configuration_set on " + configuration.target() +
                                     " refused '" + operands[2] + "'");
          }
      }

      void exitVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const ComponentClient component = session.component(invocation.operands[0]);
        const RTC::ReturnCode_t code = component.exit();
        // The target text is held by the client itself, so building the message needs no further
        // call to a component that has just been told to exit.
        requireOk(code, "exit of " + component.target());
        out << returnCodeName(code) << "\n";
      }

      PortDescription describePort(const PortClient& port)
      {
        // The _var owns the returned profile and frees it on return. Properties whose value is not
        // a string are left out by stringProperties.
        RTC::PortProfile_var profile = port.profile();
        return {profile->name.in(), stringProperties(profile->properties)};
      }

      bool holdsConnection(const PortClient& port, const std::string& id)
      {
        RTC::ConnectorProfileList_var connectors = port.connectorProfiles();
        for (CORBA::ULong i = 0; i < connectors->length(); ++i)
          if (id == connectors[i].connector_id.in())
            return true;
        return false;
      }

      void connectVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const PortClient first = session.port(invocation.operands[0]);
        const PortClient second = session.port(invocation.operands[1]);
        PropertyList options;
        for (const std::string& option : connectorOptionOperands(invocation))
          options.push_back(parseConnectorOption(option).value());

        const PortDescription firstPort = describePort(first);
        const PortDescription secondPort = describePort(second);
        const tools::Result<PropertyList> properties =
          buildConnectorProperties(firstPort, secondPort, options);
        if (!properties.ok())
          throw ToolError::failure(properties.error());

        RTC::ConnectorProfile profile;
        profile.name = invocation.option('n')
                         .value_or(defaultConnectionName(firstPort.name, secondPort.name))
                         .c_str();
        profile.connector_id = invocation.option('i').value_or("").c_str();
        profile.ports.length(2);
        profile.ports[0] = RTC::PortService::_duplicate(first.ref());
        profile.ports[1] = RTC::PortService::_duplicate(second.ref());
        profile.properties = toNVList(properties.value());
        const RTC::ReturnCode_t code = first.connect(profile);
        if (code == RTC::BAD_PARAMETER)
          {
            const std::string reason = knownConnectRefusal(properties.value());
            throw ToolError::failure("connect on " + first.target() + " returned BAD_PARAMETER: " +
                                     (reason.empty()
                                        ? "a port refused the connector properties; the log of its "
                                          "component names the one it refused"
                                        : reason));
          }
        const boost::optional<std::string> id = invocation.option('i');
        if (code == RTC::PRECONDITION_NOT_MET && id)
          for (const PortClient* port : {&first, &second})
            if (holdsConnection(*port, *id))
              throw ToolError::failure("connect on " + first.target() +
                                       " returned PRECONDITION_NOT_MET: " + port->target() +
                                       " has a connection '" + *id + "' already");
        requireOk(code, "connect on " + first.target());
        out << profile.connector_id.in() << "\n";
      }

      // Tells whether the port is one of the profile's ends. Nil entries are skipped, as they have
      // no object to compare.
      bool connects(const RTC::ConnectorProfile& profile, RTC::PortService_ptr port)
      {
        for (CORBA::ULong i = 0; i < profile.ports.length(); ++i)
          if (!CORBA::is_nil(profile.ports[i]) && profile.ports[i]->_is_equivalent(port))
            return true;
        return false;
      }

      // The connector ids "dis" is asked for: the given id, those shared with a
      // second port, or all of the port's connections.
      std::vector<std::string> connectionsToDrop(const Invocation& invocation, Session& session,
                                                 const PortClient& port)
      {
        // The list is fetched once, and the result holds copies of the ids, so the caller can
        // disconnect one after another without disturbing this loop.
        RTC::ConnectorProfileList_var connectors = port.connectorProfiles();
        const boost::optional<std::string> id = invocation.option('i');
        boost::optional<PortClient> peer;
        if (invocation.operands.size() == 2)
          peer = session.port(invocation.operands[1]);
        // Every connection of a port lists the port itself, so naming it twice
        // would select them all.
        if (peer && peer->ref()->_is_equivalent(port.ref()))
          throw ToolError::usage("dis: " + port.target() +
                                 " is named twice; give the two ends of a connection");

        std::vector<std::string> ids;
        for (CORBA::ULong i = 0; i < connectors->length(); ++i)
          {
            // Both filters must match when both are given. Say the port has connection a to Q and
            // b to R: naming Q yields a, -i b yields b, and -i b together with Q yields nothing
            // and fails.
            const RTC::ConnectorProfile& connector = connectors[i];
            if (id && *id != connector.connector_id.in())
              continue;
            if (peer && !connects(connector, peer->ref()))
              continue;
            ids.push_back(connector.connector_id.in());
          }
        // An empty result is an error only if the user asked for something specific. With neither
        // an id nor a second port, a port without connections gives an empty list, and dis
        // succeeds without output.
        if (ids.empty() && id)
          throw ToolError::failure("no connection '" + *id + "' on " + port.target());
        if (ids.empty() && peer)
          throw ToolError::failure("no connection between " + port.target() + " and " +
                                   peer->target());
        return ids;
      }

      void disconnectVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        const PortClient port = session.port(invocation.operands[0]);
        // Return codes other than RTC_OK are collected instead of thrown, so one refusal does not
        // keep the remaining connections from being dropped.
        std::string failures;
        for (const std::string& id : connectionsToDrop(invocation, session, port))
          {
            const RTC::ReturnCode_t code = port.disconnect(id);
            if (code == RTC::RTC_OK)
              out << id << "\n";
            else
              failures +=
                (failures.empty() ? "" : "; ") + ("disconnect of " + id + " on " + port.target() +
                                                  " returned " + returnCodeName(code));
          }
        // Thrown after the loop, so ids already dropped have been printed. If a is refused and b
        // succeeds, out shows b and the error names a.
        if (!failures.empty())
          throw ToolError::failure(failures);
      }

      void completeVerb(const Invocation& invocation, Session& session, std::ostream& out)
      {
        completePath(session, invocation.operands[0], out);
      }

      using VerbFunction = std::function<void(const Invocation&, Session&, std::ostream&)>;

      // Binds the action so that act, deact and reset fit the common VerbFunction signature. The
      // action is captured by value because the lambda outlives this call.
      VerbFunction contextVerb(ComponentAction action)
      {
        return [action](const Invocation& invocation, Session& session, std::ostream& out) {
          contextAction(action, invocation, session, out);
        };
      }

    } // namespace

    void runVerb(const Invocation& invocation, Session& session, std::ostream& out,
                 std::ostream& err)
    {
      if (invocation.verb == stepVerb)
        return runStepVerb(invocation, session, out, err);
      static const std::map<std::string, VerbFunction> verbs = {
        {"ls", listVerb},
        {"cat", catVerb},
        {"act", contextVerb(ComponentAction::Activate)},
        {"deact", contextVerb(ComponentAction::Deactivate)},
        {"reset", contextVerb(ComponentAction::Reset)},
        {"conf", confVerb},
        {"exit", exitVerb},
        {"con", connectVerb},
        {"dis", disconnectVerb},
        {"hz", rateVerb},
        {"echo", echoVerb},
        {"inject", injectVerb},
        {"record", recordVerb},
        {"info", infoVerb},
        {"play", playVerb},
        {"dot", dotVerb},
        {"rm", removeVerb},
        {"mgr", runManagerVerb},
        {"complete", completeVerb},
      };
      verbs.at(invocation.verb)(invocation, session, out);
    }

  } // namespace detail
} // namespace rtctl
