/*
 * Runs one action on one manager and prints the outcome. The first operand picks the action, the
 * second is the manager's path, and the rest become the action's arguments. Listing actions print
 * a line per profile, while delete, load, unload and shutdown pass their return code to
 * reportResult, which prints it or throws. Operands and arguments are indexed directly, so their
 * number has to be right before runManagerVerb is called.
 */
#include "detail/ManagerVerbs.h"

#include <functional>
#include <map>
#include <vector>

#include "detail/ManagerClient.h"
#include "detail/RemoteCall.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // What a manager action works on: the manager and the arguments after its
      // path.
      struct ManagerRequest
      {
        // A reference, so a request must not outlive the manager client it was made from.
        const ManagerClient& manager;
        std::vector<std::string> arguments;
      };

      // The first entry with the key wins. A missing key and an empty value both give an empty
      // string, so callers cannot tell them apart.
      std::string property(const PropertyList& properties, const std::string& key)
      {
        for (const auto& entry : properties)
          if (entry.first == key)
            return entry.second;
        return {};
      }

      // "RTC:vendor:category:implementation_id:version": the form create takes.
      std::string componentTypeId(const PropertyList& profile)
      {
        // Missing properties leave their field empty but keep the colons, so the positions hold:
        // without a vendor the result looks like "RTC::Example:Foo:1.0".
        return "RTC:" + property(profile, "vendor") + ":" + property(profile, "category") + ":" +
               property(profile, "implementation_id") + ":" + property(profile, "version");
      }

      std::string namingNames(const RTC::ComponentProfile& profile)
      {
        const std::string names = property(stringProperties(profile.properties), "naming.names");
        return names.empty() ? "(not named)" : names;
      }

      // Prints the manager's answer, or fails naming it.
      void reportResult(RTC::ReturnCode_t code, const std::string& what, std::ostream& out)
      {
        // Any code other than RTC_OK becomes a ToolError, so nothing is printed to out for a
        // refused request.
        if (code != RTC::RTC_OK)
          throw ToolError::failure(what + " returned " + returnCodeName(code) +
                                   " (the manager's log names the reason)");
        out << returnCodeName(code) << "\n";
      }

      void listComponents(const ManagerRequest& request, std::ostream& out)
      {
        // The _var frees the returned list when the function ends, also when printing a profile
        // throws.
        RTC::ComponentProfileList_var profiles = request.manager.componentProfiles();
        for (CORBA::ULong i = 0; i < profiles->length(); ++i)
          out << profiles[i].instance_name.in() << "  " << profiles[i].type_name.in() << "  "
              << namingNames(profiles[i]) << "\n";
      }

      void listFactories(const ManagerRequest& request, std::ostream& out)
      {
        RTM::ModuleProfileList_var profiles = request.manager.factoryProfiles();
        for (CORBA::ULong i = 0; i < profiles->length(); ++i)
          {
            // Converted once per profile, because several properties are looked up in it.
            const PropertyList profile = stringProperties(profiles[i].properties);
            out << componentTypeId(profile) << "  " << property(profile, "description") << "\n";
          }
      }

      void listLoadedModules(const ManagerRequest& request, std::ostream& out)
      {
        RTM::ModuleProfileList_var modules = request.manager.loadedModules();
        // Loaded modules carry their path under "file_path", whereas the loadable ones below use
        // "module_file_path". A profile without the key gives an empty line.
        for (CORBA::ULong i = 0; i < modules->length(); ++i)
          out << property(stringProperties(modules[i].properties), "file_path") << "\n";
      }

      void listLoadableModules(const ManagerRequest& request, std::ostream& out)
      {
        RTM::ModuleProfileList_var modules = request.manager.loadableModules();
        for (CORBA::ULong i = 0; i < modules->length(); ++i)
          {
            const PropertyList profile = stringProperties(modules[i].properties);
            out << property(profile, "module_file_path") << "  " << componentTypeId(profile)
                << "\n";
          }
      }

      void createComponent(const ManagerRequest& request, std::ostream& out)
      {
        const std::string& arguments = request.arguments[0];
        RTC::RTObject_var created = request.manager.createComponent(arguments);
        // create_component reports failure through a nil reference instead of a return code, so
        // this test replaces reportResult and must come before the reference is used.
        if (CORBA::is_nil(created))
          throw ToolError::failure("create_component of '" + arguments + "' on " +
                                   request.manager.target() +
                                   " created nothing (the manager's log names the reason)");
        const std::string target = "the component created on " + request.manager.target();
        // The manager returned just a reference, so the new component is asked for its names
        // itself. If this call fails, the command fails although the component already exists.
        RTC::ComponentProfile_var profile = remoteCall(
          target, "get_component_profile", [&] { return created->get_component_profile(); });
        out << profile->instance_name.in() << "  " << namingNames(profile.in()) << "\n";
      }

      void deleteComponent(const ManagerRequest& request, std::ostream& out)
      {
        const std::string& instance = request.arguments[0];
        reportResult(request.manager.deleteComponent(instance),
                     "delete_component of '" + instance + "' on " + request.manager.target(), out);
      }

      void loadModule(const ManagerRequest& request, std::ostream& out)
      {
        const std::string& file = request.arguments[0];
        // The init function is optional; when it is not given, the manager receives an empty
        // string.
        const std::string initFunction = request.arguments.size() > 1 ? request.arguments[1] : "";
        reportResult(request.manager.loadModule(file, initFunction),
                     "load_module of '" + file + "' on " + request.manager.target(), out);
      }

      void unloadModule(const ManagerRequest& request, std::ostream& out)
      {
        const std::string& file = request.arguments[0];
        // Refusals arrive in two ways: a return code is judged here, while an UNKNOWN exception
        // has already been turned into a ToolError by ManagerClient.
        reportResult(request.manager.unloadModule(file),
                     "unload_module of '" + file + "' on " + request.manager.target(), out);
      }

      void shutdownManager(const ManagerRequest& request, std::ostream& out)
      {
        reportResult(request.manager.shutdown(), "shutdown of " + request.manager.target(), out);
      }

      using ManagerAction = std::function<void(const ManagerRequest&, std::ostream&)>;

    } // namespace

    void runManagerVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      // Built on the first call and reused afterwards. An action added here needs the common
      // signature of ManagerAction.
      static const std::map<std::string, ManagerAction> actions = {
        {"ls", listComponents},         {"factories", listFactories},
        {"modules", listLoadedModules}, {"loadable", listLoadableModules},
        {"create", createComponent},    {"delete", deleteComponent},
        {"load", loadModule},           {"unload", unloadModule},
        {"shutdown", shutdownManager},
      };
      const ObjectPath path = session.parse(invocation.operands[1]);
      // Checked before the name server is asked for anything, so a port path is a usage error
      // rather than a failed lookup.
      if (path.isPortPath())
        throw ToolError::usage("mgr: '" + path.text() + "' names a port; give the manager's path");
      const ManagerClient manager = ManagerClient::resolve(session.server(path.server), path);
      // Copies the operands from the third on: "load", PATH, "a.so", "init" leaves the arguments
      // "a.so" and "init".
      const ManagerRequest request{manager,
                                   {invocation.operands.begin() + 2, invocation.operands.end()}};
      // at throws std::out_of_range for an action that is not in the map, so the names must match
      // those accepted before this point.
      actions.at(invocation.operands[0])(request, out);
    }

  } // namespace detail
} // namespace rtctl
