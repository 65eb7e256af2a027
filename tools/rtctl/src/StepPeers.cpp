/*
 * Answers two questions through the name server: what state a member is in, and which masters step
 * it. The master search resolves the root context, walks the naming tree depth first and asks the
 * context of each component binding whether it lists the member. A failure below the root counts
 * as no match, so the result can lack masters that did not answer, while a failure at the root
 * reaches the caller.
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

      constexpr const char* componentKind = "rtc";
      constexpr const char* unknownState = "Unknown";
      // Names are compared exactly, as the context lists them. Exceptions from the lookups are
      // left to search, which handles them per binding.
      bool stepsMember(Session& session, NameServer& server, const ObjectPath& path,
                       const std::string& memberName)
      {
        const ComponentClient component = ComponentClient::resolve(server, path);
        const StepContextClient context = StepContextClient::of(session.orb(), component);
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
          : m_session(session), m_server(server), m_memberName(std::move(memberName))
        {
        }

        void search(const ObjectPath& path, CosNaming::NamingContext_ptr context)
        {
          for (const CosNaming::NamingContext_var& seen : m_visited)
            if (seen->_is_equivalent(context))
              return;
          // Recorded before descending, so a cycle leading back here ends at the check above. The
          // _var releases what it holds, so the borrowed pointer is duplicated first.
          m_visited.push_back(CosNaming::NamingContext::_duplicate(context));
          for (const Binding& binding : m_server.list(context, path))
            {
              const ObjectPath child = path.child(binding.name);
              // The try sits inside the loop so that a failure costs one binding, or one
              // subcontext with all below it, and its siblings are still visited.
              try
                {
                  if (binding.isContext)
                    {
                      CORBA::Object_var object = m_server.resolve(child);
                      CosNaming::NamingContext_var childContext =
                        CosNaming::NamingContext::_narrow(object);
                      if (!CORBA::is_nil(childContext))
                        search(child, childContext);
                    }
                  else if (binding.name.kind == componentKind &&
                           stepsMember(m_session, m_server, child, m_memberName))
                    {
                      // Only contexts are checked for repeats: a component bound under two names
                      // is listed once for each.
                      m_found.push_back(child.text());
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

        const std::vector<std::string>& found() const { return m_found; }

      private:
        Session& m_session;
        NameServer& m_server;
        const std::string m_memberName;
        std::vector<CosNaming::NamingContext_var> m_visited;
        std::vector<std::string> m_found;
      };

    } // namespace

    std::string memberState(Session& session, const NameServerAddress& server,
                            const std::string& namingName)
    {
      try
        {
          // With a server text of "host" and a naming name of "arm.rtc" the path parsed is
          // "/host/arm.rtc".
          const ObjectPath path = session.parse("/" + server.text() + "/" + namingName);
          return firstOwnedContextState(session.component(path));
        }
      catch (const ToolError&)
        {
          // An unreachable member gets a placeholder, so a report over several members can go on.
          return unknownState;
        }
    }

    std::vector<std::string> mastersStepping(Session& session, const NameServerAddress& server,
                                             const std::string& memberName)
    {
      NameServer& names = session.server(server);
      ObjectPath root;
      root.server = server;
      CORBA::Object_var object = names.resolve(root);
      // Narrowing may ask the remote object for its type, so it runs inside remoteCall like other
      // calls that can fail on the wire.
      CosNaming::NamingContext_var context =
        remoteCall(root.text(), "_is_a", [&] { return CosNaming::NamingContext::_narrow(object); });
      MasterSearch search(session, names, memberName);
      // A root that narrows to nil leaves the search unstarted, and the result is empty.
      if (!CORBA::is_nil(context))
        search.search(root, context);
      return search.found();
    }

  } // namespace detail
} // namespace rtctl
