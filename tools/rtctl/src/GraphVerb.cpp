/*
 * Draws the graph of the components found at a naming path. dotVerb resolves the path and either
 * walks it as a naming context or adds it as a single component; the collector inspects what it
 * finds and formatDotGraph turns the result into text. Notes on skipped components go in front of
 * the graph as DOT comments. The text is written to the output stream or, with the p option, piped
 * into Graphviz's dot to make a PNG file.
 */
#include "detail/GraphVerb.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "detail/Inspect.h"
#include "detail/RemoteCall.h"
#include "detail/ToolError.h"
#include "rtctl/DotGraph.h"

// POSIX leaves it to the program to declare this; it hands dot the tool's own environment.
extern char** environ;

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* componentKind = "rtc";
      // Deeper naming trees are not walked (a guard against endless nesting).
      constexpr std::size_t depthLimit = 32;

      // Collects the live components below a context; contexts reachable twice
      // are walked once. A component that does not answer is skipped with a
      // comment in the graph.
      class ComponentCollector
      {
      public:
        ComponentCollector(NameServer& server, std::string& comments)
          : m_server(server), m_comments(comments)
        {
        }

        void walk(const ObjectPath& path, CosNaming::NamingContext_ptr context, std::size_t depth)
        {
          // Compares object references, not paths, since one context can be bound under several
          // names.
          for (const CosNaming::NamingContext_var& seen : m_walked)
            if (seen->_is_equivalent(context))
              return;
          // Recorded before its bindings are followed, so that a cycle leading back here ends at
          // the check above. The list holds its own duplicate, because a _var releases its
          // reference when destroyed.
          m_walked.push_back(CosNaming::NamingContext::_duplicate(context));
          for (const Binding& binding : m_server.list(context, path))
            {
              const ObjectPath child = path.child(binding.name);
              // The starting context has depth 0, so contexts down to depth 32 are listed and
              // their child contexts are not entered.
              if (binding.isContext && depth < depthLimit)
                {
                  CORBA::Object_var object = m_server.resolve(child);
                  CosNaming::NamingContext_var childContext =
                    remoteCall(child.text(), "_is_a",
                               [&] { return CosNaming::NamingContext::_narrow(object.in()); });
                  // The narrow gives nil for an object that is not a naming context, whatever its
                  // binding says; such an entry is passed over.
                  if (!CORBA::is_nil(childContext))
                    walk(child, childContext, depth + 1);
                }
              else if (binding.name.kind == componentKind)
                {
                  add(child);
                }
            }
        }

        void add(const ObjectPath& path)
        {
          try
            {
              // The inspection is complete before anything is stored, so a component that fails
              // halfway leaves no partial entry.
              m_components.push_back(
                inspectComponent(ComponentClient::resolve(m_server, path), path.text()));
            }
          catch (const ToolError& failure)
            {
              m_comments += "// skipped: " + std::string(failure.what()) + "\n";
            }
        }

        const std::vector<ComponentInfo>& components() const { return m_components; }

      private:
        NameServer& m_server;
        std::string& m_comments;
        std::vector<CosNaming::NamingContext_var> m_walked;
        std::vector<ComponentInfo> m_components;
      };

      // Runs Graphviz's dot on the graph, without a shell: the file name is
      // passed as one argument, whatever it holds.
      void drawPng(const std::string& graph, const std::string& file)
      {
        int input[2];
        if (::pipe(input) != 0)
          throw ToolError::failure(std::string("pipe: ") + std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        // Without this dot would hold a write end of its own input pipe and would never see the
        // end of the graph.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        // The argument vector points into this string, so it must live until the spawn call has
        // returned.
        const std::string output = "-o" + file;
        std::vector<char*> argv = {const_cast<char*>("dot"), const_cast<char*>("-Tpng"),
                                   const_cast<char*>(output.c_str()), nullptr};
        pid_t child = 0;
        // The error number is the return value; errno is not used to report it.
        const int spawned = posix_spawnp(&child, "dot", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        if (spawned != 0)
          {
            ::close(input[1]);
            throw ToolError::failure("--png needs Graphviz's 'dot' on PATH: " +
                                     std::string(std::strerror(spawned)));
          }
        // One write may take just part of a graph that is larger than the pipe's free space, so
        // the loop goes on from the first unsent byte.
        std::size_t written = 0;
        while (written < graph.size())
          {
            const ssize_t n = ::write(input[1], graph.data() + written, graph.size() - written);
            if (n < 0 && errno == EINTR)
              continue;
            if (n <= 0)
              break;
            written += static_cast<std::size_t>(n);
          }
        ::close(input[1]);
        // The write end has to be closed before this wait: dot reads to the end of its input, and
        // both processes would otherwise wait for each other.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
          {
          }
        if (written < graph.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
          throw ToolError::failure("dot could not draw '" + file + "'");
      }

    } // namespace

    void dotVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const std::string text = invocation.operands.empty() ? "" : invocation.operands[0];
      const ObjectPath path = session.parse(text);
      if (path.isPortPath())
        throw ToolError::usage("dot: '" + text + "' names a port");
      NameServer& server = session.server(path.server);
      CORBA::Object_var object = server.resolve(path);
      CosNaming::NamingContext_var context;
      // An object that does not answer is not asked for its type. The context then stays nil and
      // the path is handled as a component, whose failure becomes a comment in an otherwise empty
      // graph.
      if (answers(object))
        context = remoteCall(path.text(), "_is_a",
                             [&] { return CosNaming::NamingContext::_narrow(object.in()); });
      std::string comments;
      ComponentCollector collector(server, comments);
      if (CORBA::is_nil(context))
        collector.add(path);
      else
        collector.walk(path, context, 0);

      const std::string graph = comments + formatDotGraph(path.text(), collector.components());
      const boost::optional<std::string> png = invocation.option('p');
      if (!png)
        {
          out << graph;
          return;
        }
      drawPng(graph, *png);
      // Reached only if dot succeeded, since drawPng throws otherwise.
      out << *png << "\n";
    }

  } // namespace detail
} // namespace rtctl
