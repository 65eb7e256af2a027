#include "detail/Completion.h"

#include <omniORB4/CORBA.h>

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {
      // Bounds every remote call of this thread by one deadline, from now
      // until the object ends. A call that opens a connection is bounded by
      // the ORB's connect timeout instead, which is set to the same bound
      // (for the rest of the process: a completion is the one verb of its
      // run).
      class ThreadCallDeadline
      {
      public:
        explicit ThreadCallDeadline(std::chrono::milliseconds bound)
        {
          unsigned long seconds = 0;
          unsigned long nanoseconds = 0;
          const auto count = static_cast<unsigned long>(bound.count());
          omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(count));
          omni_thread::get_time(&seconds, &nanoseconds, count / 1000, (count % 1000) * 1000000);
          omniORB::setClientThreadCallDeadline(seconds, nanoseconds);
        }
        ~ThreadCallDeadline() { omniORB::setClientThreadCallTimeout(0); }
        ThreadCallDeadline(const ThreadCallDeadline&) = delete;
        ThreadCallDeadline& operator=(const ThreadCallDeadline&) = delete;
      };

      // Where the last entry of `typed` starts: after its last '/' that no
      // backslash escapes; 0 when it has none.
      std::string::size_type lastEntryStart(const std::string& typed)
      {
        std::string::size_type start = 0;
        for (std::string::size_type i = 0; i < typed.size(); ++i)
          {
            if (typed[i] == '\\')
              ++i;
            else if (typed[i] == '/')
              start = i + 1;
          }
        return start;
      }

      bool hasUnescapedColon(const std::string& text)
      {
        for (std::string::size_type i = 0; i < text.size(); ++i)
          {
            if (text[i] == '\\')
              ++i;
            else if (text[i] == ':')
              return true;
          }
        return false;
      }
    } // namespace

    void completePath(Session& session, const std::string& typed, std::ostream& out)
    {
      const std::string::size_type start = lastEntryStart(typed);
      const std::string folder = typed.substr(0, start);
      const std::string stem = typed.substr(start);
      // A folder of "/" alone: the name server is still being typed.
      if (folder == "/" || hasUnescapedColon(stem))
        return;
      const ObjectPath path = session.parse(folder);
      const ThreadCallDeadline deadline(completionBound);
      NameServer& server = session.server(path.server);
      CORBA::Object_var object = server.resolve(path);
      CosNaming::NamingContext_var context = remoteCall(
        path.text(), "narrow", [&] { return CosNaming::NamingContext::_narrow(object); });
      if (CORBA::is_nil(context))
        return;
      for (const Binding& binding : server.list(context, path))
        {
          const std::string name = formatNameComponent(binding.name);
          if (name.compare(0, stem.size(), stem) == 0)
            out << folder << name << (binding.isContext ? "/" : "") << "\n";
        }
    }
  } // namespace detail
} // namespace rtctl
