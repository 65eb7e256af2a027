/*
 * Carries out the connections and activations that the manager's configuration lists for start-up.
 * Each connection entry is parsed into two port names and connector properties, its components are
 * looked up in this process or in the naming services, and connect is called on the first port.
 * Activations follow and go through the first execution context that a component owns. One
 * ComponentFinder serves both passes, so a component once found is not searched for again.
 * Failures are logged per entry: a warning when a component is not running, otherwise an error.
 */
#include "detail/StartupLinks.h"

#include "detail/ConnectorProperties.h"

#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/RTObject.h>
#include <rtm/SystemLogger.h>

#include <coil/stringutil.h>

#include <omniORB4/omniORB.h>

#include <map>
#include <memory>
#include <set>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      const char* const dataportPrefix = "dataport.";
      const char* const componentKind = "rtc";
      // Bounds of one naming-tree search: a naming graph may hold cycles.
      const int maxNamingDepth = 16;
      // The depth limit alone would still let a cyclic graph with many branches grow into a huge
      // number of visits, so the total per naming service is capped as well.
      const int maxNamingContexts = 1000;
      // The bound of each call on a component or port found for an entry,
      // so that a peer that does not answer (a stopped process) costs
      // start-up this long instead of holding it for good.
      const CORBA::ULong startupCallTimeoutMs = 5000;

      const char* returnCodeName(ReturnCode_t code)
      {
        switch (code)
          {
          case RTC::RTC_OK:
            return "RTC_OK";
          // This is the enumerator. The logging macro of the same name takes arguments, so it is
          // expanded only where a parenthesis follows.
          case RTC::RTC_ERROR:
            return "RTC_ERROR";
          case RTC::BAD_PARAMETER:
            return "BAD_PARAMETER";
          case RTC::UNSUPPORTED:
            return "UNSUPPORTED";
          case RTC::OUT_OF_RESOURCES:
            return "OUT_OF_RESOURCES";
          case RTC::PRECONDITION_NOT_MET:
            return "PRECONDITION_NOT_MET";
          default:
            return "an unknown return code";
          }
      }

      // Replaces the value of a key that is present, so an option overrides the default set by
      // parsePreconnectEntry(), and of two options with the same key the last one wins.
      void setProperty(PreconnectEntry& entry, const std::string& key, const std::string& value)
      {
        for (auto& property : entry.properties)
          if (property.first == key)
            {
              property.second = value;
              return;
            }
        entry.properties.emplace_back(key, value);
      }

      // Takes the text after the "(" and returns an empty string on success, else the reason for
      // the failure. Options before a faulty one are already in the entry by then, so an entry
      // with an error must not be used.
      std::string parseOptions(std::string text, PreconnectEntry& entry)
      {
        std::string options;
        for (char c : text)
          if (c != ')')
            options += c;
        for (const std::string& option : coil::split(options, "&", true))
          {
            // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c". An empty
            // value is accepted, an empty key is not.
            const std::string::size_type equals = option.find('=');
            std::string key = option.substr(0, equals);
            coil::eraseBothEndsBlank(key);
            if (equals == std::string::npos || key.empty())
              return "option \"" + option + "\" is not key=value";
            std::string value = option.substr(equals + 1);
            coil::eraseBothEndsBlank(value);
            // The prefix may be left out: "dataflow_type=pull" and "dataport.dataflow_type=pull"
            // both set "dataport.dataflow_type". Without this step the short form would stand
            // beside the default instead of replacing it.
            if (key.compare(0, std::string(dataportPrefix).size(), dataportPrefix) != 0)
              key = dataportPrefix + key;
            setProperty(entry, key, value);
          }
        return std::string();
      }

      // The instance name of a side "INSTANCE.PORT".
      std::string instanceOf(const std::string& side)
      {
        // Cuts at the first dot, as parsePreconnectEntry() does, so "A0.x.y" belongs to instance
        // "A0".
        return side.substr(0, side.find('.'));
      }

      // Finds components by instance name: the manager's own, else the
      // one bound under that id (kind "rtc") anywhere in a naming service
      // of "corba.nameservers". Answers are kept for the later entries.
      class ComponentFinder
      {
      public:
        // The logging macros use whatever is called rtclog in their scope, which is why the member
        // has that name.
        ComponentFinder(Manager& manager, Logger& rtclog) : m_manager(manager), rtclog(rtclog) {}

        // A borrowed reference, nil when not found (error says why).
        RTObject_ptr find(const std::string& instance, std::string& error)
        {
          auto known = m_found.find(instance);
          if (known != m_found.end())
            return known->second.in();
          // Forgets the previous outcome, so that absent() speaks of this search alone. Failures
          // are not kept as answers: a later entry with the same name searches again.
          m_absent.erase(instance);
          RTObject_var found = lookUp(instance, error);
          if (CORBA::is_nil(found))
            return RTObject::_nil();
          // The map holds its own counted reference and its nodes do not move, so the borrowed
          // pointer stays valid as long as the finder lives.
          return m_found.emplace(instance, found).first->second.in();
        }

        // True when the last find() of `instance` found no live component
        // of that name anywhere: the normal case of a peer whose host has
        // not started yet, not an entry that cannot work.
        bool absent(const std::string& instance) const { return m_absent.count(instance) != 0; }

      private:
        // Returns a reference that the caller owns. A component of this process wins without any
        // naming service being asked; otherwise exactly one live candidate over all the servers is
        // required.
        RTObject_ptr lookUp(const std::string& instance, std::string& error)
        {
          RTObject_impl* local = m_manager.getComponent(instance.c_str());
          if (local != nullptr)
            return RTObject::_duplicate(local->getObjRef());

          // Shared by all the servers, so a component registered with two of them is recognised by
          // addCandidate() and counted once.
          std::vector<RTObject_var> candidates;
          int silent = 0;
          for (const std::string& server :
               coil::split(m_manager.getConfig().getProperty("corba.nameservers"), ",", true))
            searchNameServer(server, instance, candidates, silent);
          if (candidates.empty())
            {
              // Components that are bound but silent end up here too, since a stale binding is
              // what a stopped host leaves behind. An ambiguous name is not marked absent, so the
              // callers log it as an error.
              m_absent.insert(instance);
              error = "no component \"" + instance + "\" in this process or its naming services";
              if (silent > 0)
                error += " (" + std::to_string(silent) + " bound under that name did not answer)";
              return RTObject::_nil();
            }
          if (candidates.size() > 1)
            {
              error = "\"" + instance + "\" names " + std::to_string(candidates.size()) +
                      " different live components in the naming services";
              return RTObject::_nil();
            }
          // _retn() takes the reference out of the vector's element, which would otherwise release
          // it on return.
          return candidates.front()._retn();
        }

        // silent counts the components bound under the name that did not
        // answer.
        void searchNameServer(const std::string& server, const std::string& instance,
                              std::vector<RTObject_var>& candidates, int& silent)
        {
          try
            {
              CorbaNaming naming(m_manager.getORB(), server.c_str());
              int contexts = 0;
              Search search{instance, contexts, candidates, silent};
              searchContext(naming.getRootContext(), search, 0);
            }
          catch (const CORBA::Exception& e)
            {
              // A server that fails costs only its own search: candidates found so far are kept
              // and the next server is tried.
              RTC_WARN_STR("naming service " << server << " could not be searched for \""
                                             << instance << "\": " << e._name());
            }
          catch (const std::exception&)
            {
              RTC_WARN_STR("naming service " << server << " could not be reached to look for \""
                                             << instance << "\"");
            }
        }

        // One search of a naming service's tree.
        struct Search
        {
          // The members refer to variables of the callers, so the recursive calls all add to the
          // same counters and the same candidate list.
          const std::string& instance;
          int& contexts;
          std::vector<RTObject_var>& candidates;
          int& silent;
        };

        void searchContext(CosNaming::NamingContext_ptr context, Search& search, int depth)
        {
          // The root has depth 0, so contexts are listed at depths 0 to 16. The counter goes up
          // before the comparison, so the first 1000 contexts are listed and later ones return at
          // once.
          if (depth > maxNamingDepth || ++search.contexts > maxNamingContexts)
            return;
          CosNaming::BindingList_var bindings;
          CosNaming::BindingIterator_var rest;
          // Hands over at most 100 bindings directly and leaves the others to the iterator, which
          // is nil when there are none. With 250 names, this call gives 100, next_n() gives 100
          // and then 50, and its next call returns false and ends the loop.
          context->list(100, bindings, rest);
          boundNamingCalls(rest.in());
          while (true)
            {
              for (CORBA::ULong i = 0; i < bindings->length(); ++i)
                searchBinding(context, bindings[i], search, depth);
              if (CORBA::is_nil(rest) || !rest->next_n(100, bindings))
                break;
            }
          // The iterator is an object in the naming service, and releasing the local reference
          // would not remove it there.
          if (!CORBA::is_nil(rest))
            rest->destroy();
        }

        void searchBinding(CosNaming::NamingContext_ptr context, const CosNaming::Binding& binding,
                           Search& search, int depth)
        {
          if (binding.binding_name.length() != 1)
            return;
          const CosNaming::NameComponent& name = binding.binding_name[0];
          const bool component = binding.binding_type == CosNaming::nobject &&
                                 search.instance == name.id.in() &&
                                 std::string(componentKind) == name.kind.in();
          // Decided from the binding alone, so names that are neither the component sought nor a
          // subcontext cost no remote resolve.
          if (!component && binding.binding_type != CosNaming::ncontext)
            return;
          CORBA::Object_var obj;
          try
            {
              obj = context->resolve(binding.binding_name);
            }
          catch (const CORBA::Exception&)
            {
              return; // a name that went away meanwhile
            }
          if (!component)
            {
              boundNamingCalls(obj.in());
              // A binding marked as a context may still resolve to something else; _narrow then
              // gives nil and the branch is skipped.
              CosNaming::NamingContext_var child = CosNaming::NamingContext::_narrow(obj);
              if (!CORBA::is_nil(child))
                searchContext(child, search, depth + 1);
              return;
            }
          try
            {
              addCandidate(obj, search.candidates);
            }
          catch (const CORBA::Exception&)
            {
              ++search.silent; // gone, unreachable or not answering
            }
        }

        // A component that answers, once: the same object may be bound
        // under several names.
        static void addCandidate(CORBA::Object_ptr obj, std::vector<RTObject_var>& candidates)
        {
          // Set before _narrow, which may itself have to ask the remote object for its type and
          // could otherwise wait on a stopped process.
          omniORB::setClientCallTimeout(obj, startupCallTimeoutMs);
          RTObject_var component = RTObject::_narrow(obj);
          // A reference can outlive its object, so the component is asked as well. If the host
          // does not answer, the call throws and searchBinding() counts the component as silent.
          if (CORBA::is_nil(component) || component->_non_existent())
            return;
          for (const RTObject_var& known : candidates)
            if (known->_is_equivalent(component))
              return;
          candidates.push_back(component);
        }

        Manager& m_manager;
        Logger& rtclog;
        std::map<std::string, RTObject_var> m_found;
        std::set<std::string> m_absent;
      };

      // What to do when the component `instance` is not running: its host,
      // started later, carries out `what` when it reads the entry too.
      std::string notStartedHint(const std::string& instance, const char* what)
      {
        return "; if \"" + instance + "\" starts later, its host " + what +
               " when its configuration lists it too";
      }

      // The component's port whose profile name is `name`; nil, with the
      // names it has in error, when it has none of that name.
      PortService_ptr portNamed(RTObject_ptr component, const std::string& name, std::string& error)
      {
        PortServiceList_var ports = component->get_ports();
        std::string names;
        for (CORBA::ULong i = 0; i < ports->length(); ++i)
          {
            // _duplicate below returns the same reference with its count raised, so this bound
            // also holds for the connect call that preconnect() makes on the port.
            omniORB::setClientCallTimeout(ports[i].in(), startupCallTimeoutMs);
            PortProfile_var profile = ports[i]->get_port_profile();
            // The whole "INSTANCE.PORT" text is compared, since the callers pass it with the
            // instance part included.
            if (name == profile->name.in())
              return PortService::_duplicate(ports[i].in());
            names += (names.empty() ? "" : ", ") + std::string(profile->name.in());
          }
        error = "no port \"" + name + "\" (its ports: " + (names.empty() ? "none" : names) + ")";
        return PortService::_nil();
      }

      void preconnect(const std::string& text, ComponentFinder& finder, Logger& rtclog)
      {
        PreconnectEntry entry;
        std::string error = parsePreconnectEntry(text, entry);
        ConnectorProfile profile;
        profile.name = entry.text.c_str();
        // An empty id asks the port to assign one. connect() takes the profile as an in-out
        // argument, so the id logged at the end is the one that came back.
        profile.connector_id = "";
        profile.ports.length(2);
        std::string absent; // a component not running (yet)
        // An empty error means all is well so far. A parse error skips the loop entirely, and a
        // failure on the first side keeps the second from being looked up.
        for (CORBA::ULong side = 0; side < 2 && error.empty(); ++side)
          {
            const std::string instance = instanceOf(entry.ports[side]);
            RTObject_ptr component = finder.find(instance, error);
            // The sequence element takes over the reference that portNamed() returns, so nothing
            // has to be released here.
            if (!CORBA::is_nil(component))
              profile.ports[side] = portNamed(component, entry.ports[side], error);
            else if (finder.absent(instance))
              absent = instance;
          }
        // Tested before error, which is set in this case as well: a peer that has not started is a
        // warning with a hint, not an error.
        if (!absent.empty())
          {
            RTC_WARN_STR("Pre-connection \"" << text << "\" not made: " << error
                                             << notStartedHint(absent, "makes the entry"));
            return;
          }
        if (!error.empty())
          {
            RTC_ERROR_STR("Pre-connection \"" << text << "\" not made: " << error);
            return;
          }
        profile.properties.length(0);
        for (const auto& property : entry.properties)
          appendEntry(profile.properties,
                      NVUtil::newNV(property.first.c_str(), property.second.c_str()));
        const ReturnCode_t result = profile.ports[0]->connect(profile);
        if (result != RTC::RTC_OK)
          {
            RTC_ERROR_STR("Pre-connection \"" << text << "\" not made: connect on "
                                              << entry.ports[0] << " returned "
                                              << returnCodeName(result));
            return;
          }
        RTC_INFO_STR("Pre-connection \"" << text << "\" made: connector "
                                         << profile.connector_id.in());
      }

      void preactivate(const std::string& instance, ComponentFinder& finder, Logger& rtclog)
      {
        std::string error;
        RTObject_ptr component = finder.find(instance, error);
        if (CORBA::is_nil(component) && finder.absent(instance))
          {
            RTC_WARN_STR("Pre-activation of \"" << instance << "\" not done: " << error
                                                << notStartedHint(instance, "does it"));
            return;
          }
        if (CORBA::is_nil(component))
          {
            RTC_ERROR_STR("Pre-activation of \"" << instance << "\" not done: " << error);
            return;
          }
        // Only the first owned context is used, even if the component has several.
        ExecutionContextList_var contexts = component->get_owned_contexts();
        if (contexts->length() == 0)
          {
            RTC_ERROR_STR("Pre-activation of \"" << instance << "\" not done: it owns no context");
            return;
          }
        // The context is an object reference of its own, so it needs its own time limit.
        omniORB::setClientCallTimeout(contexts[0].in(), startupCallTimeoutMs);
        const ReturnCode_t result = contexts[0]->activate_component(component);
        // The activation is tried first and the state is read only after a refusal, since a
        // component that is already active refuses too and that is no failure here.
        if (result == RTC::RTC_OK)
          {
            RTC_INFO_STR("Pre-activation of \"" << instance << "\" done");
          }
        else if (contexts[0]->get_component_state(component) == RTC::ACTIVE_STATE)
          {
            RTC_INFO_STR("Pre-activation of \"" << instance << "\": it is active already");
          }
        else
          {
            RTC_ERROR_STR("Pre-activation of \"" << instance << "\" not done: activate_component "
                                                 << "returned " << returnCodeName(result));
          }
      }
    } // namespace

    // Returns an empty string when the text is valid, else the reason.
    // "A0.out:B0.in(dataflow_type=pull)" gives the ports "A0.out" and "B0.in", and the options
    // change the dataflow type from "push" to "pull" while the interface type keeps its default.
    std::string parsePreconnectEntry(const std::string& text, PreconnectEntry& entry)
    {
      // Clears what an earlier parse may have left in the caller's object.
      entry = PreconnectEntry();
      entry.text = text;
      entry.properties = {{"dataport.dataflow_type", "push"},
                          {"dataport.interface_type", "corba_cdr"}};
      const std::string::size_type open = text.find('(');
      if (open != std::string::npos && text.find('(', open + 1) != std::string::npos)
        return "more than one \"(\"";
      // Without a "(", open is npos and substr() takes the whole text. Cutting the options off
      // first lets them contain a ":" without being taken for a third side.
      const std::vector<std::string> sides = coil::split(text.substr(0, open), ":");
      if (sides.size() != 2)
        return "the ports are not INSTANCE.PORT:INSTANCE.PORT";
      for (std::size_t side = 0; side < 2; ++side)
        {
          // Both parts must be non-empty: ".out" fails with dot 0, "A0" has no dot, and in "A0."
          // the dot is the last character.
          const std::string::size_type dot = sides[side].find('.');
          if (dot == 0 || dot == std::string::npos || dot + 1 == sides[side].size())
            return "\"" + sides[side] + "\" is not INSTANCE.PORT";
          entry.ports[side] = sides[side];
        }
      if (open == std::string::npos)
        return std::string();
      return parseOptions(text.substr(open + 1), entry);
    }

    // Connections come before activations, so a component that both lists name already has its
    // connectors when it is activated.
    void makeStartupLinks(Manager& manager, Logger& rtclog)
    {
      // The lists are split at commas before an entry is parsed, so neither a port name nor an
      // option value can contain one.
      const coil::Properties& config = manager.getConfig();
      ComponentFinder finder(manager, rtclog);
      // A failed remote call is one entry's failure, not the manager's.
      for (const std::string& entry :
           coil::split(config.getProperty("manager.components.preconnect"), ",", true))
        {
          try
            {
              preconnect(entry, finder, rtclog);
            }
          catch (const CORBA::Exception& e)
            {
              RTC_ERROR_STR("Pre-connection \"" << entry << "\" not made: " << e._name());
            }
        }
      // The spelling of the middleware's sample configuration file, which
      // the middleware itself never read either.
      if (!config.getProperty("manager.components.preactivate").empty())
        {
          RTC_WARN_STR("manager.components.preactivate is not read; the key is "
                       "manager.components.preactivation");
        }
      for (const std::string& instance :
           coil::split(config.getProperty("manager.components.preactivation"), ",", true))
        {
          // The remote calls report timeouts and lost peers as CORBA exceptions. Catching them
          // inside the loop lets the remaining instances still be activated.
          try
            {
              preactivate(instance, finder, rtclog);
            }
          catch (const CORBA::Exception& e)
            {
              RTC_ERROR_STR("Pre-activation of \"" << instance << "\" not done: " << e._name());
            }
        }
    }
  } // namespace detail
} // namespace RTC
