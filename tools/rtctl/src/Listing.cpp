#include "detail/Listing.h"

#include <omniORB4/minorCode.h>
#include <omniORB4/omniORB.h>
#include <omnithread.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "detail/Inspect.h"
#include "detail/ParallelWork.h"
#include "detail/RemoteCall.h"
#include "rtctl/Format.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* componentKind = "rtc";
      constexpr const char* managerKind = "mgr";
      constexpr const char* unknownState = "Unknown";

      // Every entry's calls together get this long (the tool's connect
      // time-out, which bounds a call that opens a connection anyway); up to
      // listingThreads entries are asked at once, so a context full of
      // objects that take calls and never answer is listed in about one
      // bound per listingThreads of them.
      constexpr unsigned long entryBoundMs = 5000;
      constexpr std::size_t listingThreads = 16;

      enum class Liveness
      {
        Answers,
        Gone,
        NotAnswering
      };

      // A time-out (also one spent waiting for a connection to the object's
      // server) says nothing about whether the object is still there.
      bool isTimeout(const CORBA::SystemException& failure)
      {
        return CORBA::TIMEOUT::_downcast(&failure) != nullptr ||
               (CORBA::TRANSIENT::_downcast(&failure) != nullptr &&
                failure.minor() == omni::TRANSIENT_CallTimedout);
      }

      Liveness liveness(CORBA::Object_ptr object)
      {
        if (CORBA::is_nil(object))
          return Liveness::Gone;
        try
          {
            return object->_non_existent() ? Liveness::Gone : Liveness::Answers;
          }
        catch (const CORBA::SystemException& failure)
          {
            if (isTimeout(failure))
              return Liveness::NotAnswering;
            return isCommunicationFailure(failure) ? Liveness::Gone : Liveness::Answers;
          }
      }

      // A stale or vanished binding of a component or manager is a zombie; the
      // long listing's state of a live component is taken from its first owned
      // context.
      ListingEntry describeEntry(NameServer& server, const ObjectPath& path, const Binding& binding,
                                 bool longFormat)
      {
        ListingEntry entry{formatNameComponent(binding.name), EntryType::Other, {}};
        if (binding.isContext)
          {
            entry.type = EntryType::Context;
            return entry;
          }
        const bool component = binding.name.kind == componentKind;
        if (!component && binding.name.kind != managerKind)
          return entry;

        try
          {
            CORBA::Object_var object = server.resolve(path);
            switch (liveness(object))
              {
              case Liveness::Gone:
                entry.type = EntryType::Zombie;
                return entry;
              case Liveness::NotAnswering:
                entry.type = EntryType::NotAnswering;
                return entry;
              case Liveness::Answers:
                break;
              }
            entry.type = component ? EntryType::Component : EntryType::Manager;
            if (component && longFormat)
              entry.state = firstOwnedContextState(ComponentClient::resolve(server, path));
          }
        catch (const ToolError&)
          {
            // Unbound meanwhile, or gone between the liveness probe and the state.
            if (entry.type == EntryType::Component)
              entry.state = unknownState;
            else
              entry.type = EntryType::Zombie;
          }
        return entry;
      }

      // Bounds the remote calls the calling thread makes from now on to
      // entryBoundMs in all (until its bound is cleared).
      void boundCallsOfThisThread()
      {
        unsigned long seconds = 0;
        unsigned long nanoseconds = 0;
        omni_thread::get_time(&seconds, &nanoseconds, entryBoundMs / 1000,
                              (entryBoundMs % 1000) * 1000000);
        omniORB::setClientThreadCallDeadline(seconds, nanoseconds);
      }

      // The entries of the bindings below path, in their order, asked by up
      // to listingThreads threads at once, each entry's calls under one
      // bound. The first error a thread met is thrown once all have ended.
      std::vector<ListingEntry> describeEntries(NameServer& server, const ObjectPath& path,
                                                const std::vector<Binding>& bindings,
                                                bool longFormat)
      {
        std::vector<ListingEntry> entries(bindings.size());
        std::vector<std::exception_ptr> errors(bindings.size());
        runInParallel(bindings.size(), listingThreads, [&](std::size_t i) {
          try
            {
              boundCallsOfThisThread();
              entries[i] =
                describeEntry(server, path.child(bindings[i].name), bindings[i], longFormat);
            }
          catch (...)
            {
              errors[i] = std::current_exception();
            }
          omniORB::setClientThreadCallTimeout(0);
        });
        for (const std::exception_ptr& error : errors)
          if (error)
            std::rethrow_exception(error);
        return entries;
      }

      // Returns nil for an object that is not a naming context. Narrowing may have to ask the
      // object for its type, hence remoteCall. The caller owns the result.
      CosNaming::NamingContext_ptr asContext(CORBA::Object_ptr object, const ObjectPath& path)
      {
        return remoteCall(path.text(), "_is_a",
                          [&] { return CosNaming::NamingContext::_narrow(object); });
      }

      // Unbinds the stale names just listed, each reported as "removed PATH".
      void removeZombies(NameServer& server, const std::vector<ObjectPath>& zombies,
                         std::ostream& out)
      {
        for (const ObjectPath& zombie : zombies)
          {
            // A ToolError from unbind passes to the caller and leaves the remaining names bound;
            // the line is printed once the unbind has returned.
            server.unbind(zombie);
            out << "removed " << zombie.text() << "\n";
          }
      }

      // Walks the contexts below one context, entries sorted by name; contexts
      // reachable under several names (or through a cycle) are listed once.
      class TreeLister
      {
      public:
        TreeLister(NameServer& server, bool longFormat, bool recursive, bool clean,
                   std::ostream& out)
          : m_server(server), m_longFormat(longFormat), m_recursive(recursive), m_clean(clean),
            m_out(out)
        {
        }

        void list(const ObjectPath& path, CosNaming::NamingContext_ptr context)
        {
          if (alreadyListed(context))
            return;
          m_visited.push_back(CosNaming::NamingContext::_duplicate(context));
          if (m_recursive)
            m_out << (m_visited.size() > 1 ? "\n" : "") << path.text() << ":\n";

          std::vector<Binding> bindings = m_server.list(context, path);
          std::sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
            return formatNameComponent(a.name) < formatNameComponent(b.name);
          });
          const std::vector<ListingEntry> entries =
            describeEntries(m_server, path, bindings, m_longFormat);
          std::vector<ObjectPath> zombies;
          for (std::size_t i = 0; i < bindings.size(); ++i)
            {
              m_out << formatListingEntry(entries[i], m_longFormat) << "\n";
              if (entries[i].type == EntryType::Zombie)
                zombies.push_back(path.child(bindings[i].name));
            }
          if (m_clean)
            removeZombies(m_server, zombies, m_out);
          if (!m_recursive)
            return;
          for (const Binding& binding : bindings)
            {
              if (!binding.isContext)
                continue;
              const ObjectPath child = path.child(binding.name);
              CORBA::Object_var object = m_server.resolve(child);
              CosNaming::NamingContext_var childContext = asContext(object, child);
              if (!CORBA::is_nil(childContext))
                list(child, childContext);
            }
        }

      private:
        bool alreadyListed(CosNaming::NamingContext_ptr context) const
        {
          for (const CosNaming::NamingContext_var& seen : m_visited)
            if (seen->_is_equivalent(context))
              return true;
          return false;
        }

        NameServer& m_server;
        const bool m_longFormat;
        const bool m_recursive;
        const bool m_clean;
        std::ostream& m_out;
        std::vector<CosNaming::NamingContext_var> m_visited;
      };

    } // namespace

    void listPath(Session& session, const ObjectPath& path, bool longFormat, bool recursive,
                  bool clean, std::ostream& out)
    {
      NameServer& server = session.server(path.server);
      CORBA::Object_var object = server.resolve(path);
      omniORB::setClientCallTimeout(object, entryBoundMs);
      // A stale or silent name is listed as the entry it is; only an object
      // that answers is asked whether it is a naming context.
      CosNaming::NamingContext_var context;
      const Liveness state = liveness(object);
      if (state == Liveness::Answers)
        context = asContext(object, path);
      if (CORBA::is_nil(context))
        {
          ObjectPath parent = path;
          parent.names.pop_back();
          const std::vector<Binding> binding = {{path.names.back(), false}};
          const ListingEntry entry =
            state == Liveness::NotAnswering
              ? ListingEntry{formatNameComponent(binding[0].name), EntryType::NotAnswering, {}}
              : describeEntries(server, parent, binding, longFormat).front();
          out << formatListingEntry(entry, longFormat) << "\n";
          if (clean && entry.type == EntryType::Zombie)
            removeZombies(server, {path}, out);
          return;
        }
      TreeLister(server, longFormat, recursive, clean, out).list(path, context);
    }

  } // namespace detail
} // namespace rtctl
