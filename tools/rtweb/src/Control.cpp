/*
 * Turns one JSON action request into an rtctl command line and runs it inside the server, giving
 * back an HTTP status and a text. runAction finds the action in the verb table, has knownPath
 * check the path fields, and only then parses the assembled words and runs them. The Session and
 * both output streams live for that one request, so requests share nothing here but the constant
 * table.
 */
#include "detail/Control.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "detail/Session.h"
#include "detail/ToolError.h"
#include "detail/Verbs.h"
#include "rtctl/CommandLine.h"

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      using nlohmann::json;

      // The largest number of steps one "run" asks for.
      constexpr long mostSteps = 1000000;

      struct Verb
      {
        const char* action;
        std::vector<std::string> words; // the rtctl arguments before the operands
        // Operands are appended in this order, so "connect" always passes "from" before "to".
        std::vector<const char*> pathFields;
      };

      const std::vector<Verb>& verbs()
      {
        // Built once and returned by reference: runAction compares iterators from separate calls,
        // which must belong to the same vector.
        static const std::vector<Verb> all = {
          {"activate", {"act"}, {"path"}},          {"deactivate", {"deact"}, {"path"}},
          {"reset", {"reset"}, {"path"}},           {"connect", {"con"}, {"from", "to"}},
          {"disconnect", {"dis"}, {"from", "to"}},  {"pause", {"step", "pause"}, {"path"}},
          {"resume", {"step", "resume"}, {"path"}}, {"step", {"step", "run", "1"}, {"path"}},
          {"run", {"step", "run"}, {"path"}},
        };
        return all;
      }

      std::string stringField(const json& request, const char* field)
      {
        // A missing field and one of another type both become the empty string, which the callers
        // refuse: no verb has that name and knownPath wants a leading '/'.
        const auto value = request.find(field);
        return value != request.end() && value->is_string() ? value->get<std::string>()
                                                            : std::string();
      }
    } // namespace

    // servers must not be empty, as its first entry is handed to the parser.
    tools::Result<rtctl::ObjectPath> knownPath(const std::string& text,
                                               const std::vector<rtctl::NameServerAddress>& servers)
    {
      using Path = tools::Result<rtctl::ObjectPath>;
      if (text.empty() || text[0] != '/')
        return Path::failure("'" + text + "' is no absolute path /HOST:PORT/...");
      Path path = rtctl::parsePath(text, servers.front());
      if (!path.ok())
        return path;
      // Without this check a request could make the server contact any host it names.
      if (std::find(servers.begin(), servers.end(), path.value().server) == servers.end())
        return Path::failure("'" + text + "' lies on no naming service this server reads");
      if (path.value().names.empty())
        return Path::failure("'" + text + "' names no component");
      return path;
    }

    ActionResult runAction(CORBA::ORB_ptr orb, const std::vector<rtctl::NameServerAddress>& servers,
                           const json& request)
    {
      if (!request.is_object())
        return {400, "an action is a JSON object"};
      const std::string action = stringField(request, "action");
      const auto verb = std::find_if(verbs().begin(), verbs().end(),
                                     [&](const Verb& known) { return action == known.action; });
      if (verb == verbs().end())
        return {400, "unknown action '" + action + "'"};
      std::vector<std::string> args = verb->words;
      if (action == "run")
        {
          const auto steps = request.find("steps");
          // The type is tested before the range, so 2.5 or "5" is refused without being compared.
          if (steps == request.end() || !steps->is_number_integer() || *steps < 1 ||
              *steps > mostSteps)
            return {400, "run needs \"steps\" from 1 to " + std::to_string(mostSteps)};
          // The count has to come before the path: 5 steps give "step run 5 PATH", the shape the
          // "step" entry has with its fixed 1.
          args.push_back(std::to_string(steps->get<long>()));
        }
      for (const char* field : verb->pathFields)
        {
          const tools::Result<rtctl::ObjectPath> path =
            knownPath(stringField(request, field), servers);
          if (!path.ok())
            return {404, std::string(field) + ": " + path.error()};
          // The parsed path's own text goes on, not the request's, so that the command line is
          // built from what was checked.
          args.push_back(path.value().text());
        }
      const tools::Result<rtctl::Invocation> invocation = rtctl::parseCommandLine(args);
      if (!invocation.ok())
        return {400, invocation.error()};
      std::ostringstream out;
      std::ostringstream err;
      try
        {
          rtctl::detail::Session session(orb, servers.front());
          rtctl::detail::runVerb(invocation.value(), session, out, err);
          // Progress follows the results in the answer; when the verb throws, both texts are
          // dropped and only the failure is told.
          return {200, out.str() + err.str()};
        }
      catch (const rtctl::detail::ToolError& failure)
        {
          return {502, failure.what()};
        }
    }
  } // namespace detail
} // namespace rtweb
