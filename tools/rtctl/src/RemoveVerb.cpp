/*
 * Takes names out of the naming tree, one operand at a time, and refuses to drop what is still in
 * use. The verb parses an operand through the session; removeName() then resolves it, checks the
 * object behind it and unbinds it. A name that cannot be removed is noted and reported at the end,
 * whereas a usage error stops the run at once.
 */
#include "detail/RemoveVerb.h"

#include <omniORB4/Naming.hh>

#include "detail/RemoteCall.h"
#include "detail/ToolError.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // Removes one name; the message says why it stays otherwise.
      void removeName(Session& session, const ObjectPath& path)
      {
        if (path.isPortPath())
          throw ToolError::usage("rm: '" + path.text() + "' names a port");
        if (path.names.empty())
          throw ToolError::usage("rm: '" + path.text() + "' is the root context");
        NameServer& server = session.server(path.server);
        CORBA::Object_var object = server.resolve(path);
        // A nil or unreachable object is unbound without further checks, as there is nobody left
        // to ask about its kind or its entries.
        if (!answers(object.in()))
          {
            server.unbind(path);
            return;
          }
        CosNaming::NamingContext_var context = remoteCall(
          path.text(), "_is_a", [&] { return CosNaming::NamingContext::_narrow(object.in()); });
        // A nil result of _narrow() means a live object that is no naming context.
        if (CORBA::is_nil(context))
          throw ToolError::failure(path.text() + " answers; end it with 'rtctl exit' first");
        if (!server.list(context.in(), path).empty())
          throw ToolError::failure(path.text() + " is a context with entries; remove them first");
        // Unbound first: a context that cannot be destroyed is still out of the tree.
        server.unbind(path);
        try
          {
            remoteCall(path.text(), "destroy", [&] { context->destroy(); });
          }
        catch (const CosNaming::NamingContext::NotEmpty&)
          {
            throw ToolError::failure(path.text() +
                                     " was unbound but got entries before it could be destroyed");
          }
      }

    } // namespace

    void removeVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      std::string failures;
      for (const std::string& text : invocation.operands)
        {
          try
            {
              const ObjectPath path = session.parse(text);
              removeName(session, path);
              out << path.text() << "\n";
            }
          catch (const ToolError& failure)
            {
              // Names handled before the bad operand stay removed and printed.
              if (failure.exitStatus() == exitUsage)
                throw;
              failures += (failures.empty() ? "" : "; ") + std::string(failure.what());
            }
        }
      if (!failures.empty())
        throw ToolError::failure(failures);
    }

  } // namespace detail
} // namespace rtctl
