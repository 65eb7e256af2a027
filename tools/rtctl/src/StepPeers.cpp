/*
 * Uses the name server to find the state of a member and the masters that step it. mastersStepping
 * resolves the root of one server and hands it to MasterSearch, which walks the naming tree depth
 * first and checks the components it meets with stepsMember. A ToolError or CORBA exception below
 * the root skips that binding, while one at the root reaches the caller.
 */
#include "detail/StepPeers.h"

#include <algorithm>

#include "detail/Inspect.h"
#include "detail/RemoteCall.h"
#include "detail/StepContextClient.h"
#include "detail/ToolError.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* kComponentKind = "rtc";
      constexpr const char* kUnknownState = "Unknown";
      bool stepsMember(Session& session, NameServer& server, const ObjectPath& path,
                       const std::string& memberName)
      {
        const ComponentClient component = ComponentClient::resolve(server, path);
        const StepContextClient context = StepContextClient::of(session.orb(), component);
        // A context that is no master still lists its owner as first member, so without this check
        // a component would be found as its own master.
        if (!context.publishesMaster())
          return false;
        const std::vector<std::string> names = context.memberNames();
        return std::find(names.begin(), names.end(), memberName) != names.end();
      }

      // Visits every context below the root once (a context reachable under
      // several names, or through a cycle, only the first time).
      class MasterSearch
      {
      public:
        MasterSearch(Session& session, NameServer& server, std::string memberName)
          : session_(session), server_(server), memberName_(std::move(memberName))
        {
        }

        void search(const ObjectPath& path, CosNaming::NamingContext_ptr context)
        {
          // Compares object references, not paths: in a cycle the same context comes back under an
          // ever longer path.
          for (const CosNaming::NamingContext_var& seen : visited_)
            if (seen->_is_equivalent(context))
              return;
          // The stored _var releases its reference when destroyed, so it needs one of its own
          // beside the caller's.
          visited_.push_back(CosNaming::NamingContext::_duplicate(context));
          for (const Binding& binding : server_.list(context, path))
            {
              const ObjectPath child = path.child(binding.name);
              // Inside the loop, so a failing binding costs that entry alone and its siblings are
              // still visited.
              try
                {
                  if (binding.isContext)
                    {
                      CORBA::Object_var object = server_.resolve(child);
                      CosNaming::NamingContext_var childContext =
                        CosNaming::NamingContext::_narrow(object);
                      if (!CORBA::is_nil(childContext))
                        search(child, childContext);
                    }
                  else if (binding.name.kind == kComponentKind &&
                           stepsMember(session_, server_, child, memberName_))
                    {
                      // Only contexts are checked for repeats, so a component bound under two
                      // names is listed once for each.
                      found_.push_back(child.text());
                    }
                }
              catch (const ToolError&)
                {
                  // A stale binding, a component without stepwise context: no master.
                }
              catch (const CORBA::Exception&)
                {
                }
            }
        }

        const std::vector<std::string>& found() const { return found_; }

      private:
        Session& session_;
        NameServer& server_;
        const std::string memberName_;
        std::vector<CosNaming::NamingContext_var> visited_;
        std::vector<std::string> found_;
      };

    } // namespace

    std::string memberState(Session& session, const NameServerAddress& server,
                            const std::string& namingName)
    {
      try
        {
          // Server and naming name form a full path, so server "host" and name "arm.rtc" give
          // "/host/arm.rtc". A ToolError from parsing or from the lookup becomes "Unknown", which
          // lets a report go on with its other members; other exceptions pass through.
          const ObjectPath path = session.parse("/" + server.text() + "/" + namingName);
          return firstOwnedContextState(session.component(path));
        }
      catch (const ToolError&)
        {
          return kUnknownState;
        }
    }

    std::vector<std::string> mastersStepping(Session& session, const NameServerAddress& server,
                                             const std::string& memberName)
    {
      NameServer& names = session.server(server);
      ObjectPath root;
      root.server = server;
      CORBA::Object_var object = names.resolve(root);
      CosNaming::NamingContext_var context =
        remoteCall(root.text(), "_is_a", [&] { return CosNaming::NamingContext::_narrow(object); });
      MasterSearch search(session, names, memberName);
      // A root that is no naming context leaves the result empty, which the caller cannot tell
      // from a search that found no master.
      if (!CORBA::is_nil(context))
        search.search(root, context);
      return search.found();
    }

  } // namespace detail
} // namespace rtctl
