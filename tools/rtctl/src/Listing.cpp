/*
 * Prints naming service entries: one line for a name that is not a live naming context, the sorted
 * content for one that is. listPath resolves the path and chooses between the two. TreeLister
 * prints a context, unbinds its zombies when cleaning, and then descends into child contexts when
 * recursive. Both ways use describeEntry to classify an entry, and removeZombies is given just
 * those names it classed as zombies.
 */
#include "detail/Listing.h"

#include <algorithm>
#include <vector>

#include "detail/Inspect.h"
#include "detail/RemoteCall.h"
#include "rtctl/Format.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* kComponentKind = "rtc";
      constexpr const char* kManagerKind = "mgr";
      constexpr const char* kUnknownState = "Unknown";

      // A stale or vanished binding of a component or manager is a zombie; the
      // long listing's state of a live component is taken from its first owned
      // context.
      ListingEntry describeEntry(NameServer& server, const ObjectPath& path, const Binding& binding,
                                 bool longFormat)
      {
        // The type starts as Other, and a binding of some other kind is returned that way without
        // its object being resolved or contacted.
        ListingEntry entry{formatNameComponent(binding.name), EntryType::Other, {}};
        // Contexts are classed from the binding alone. They are not probed, so a context binding
        // does not come out as a zombie and cleaning leaves it bound.
        if (binding.isContext)
          {
            entry.type = EntryType::Context;
            return entry;
          }
        const bool component = binding.name.kind == kComponentKind;
        if (!component && binding.name.kind != kManagerKind)
          return entry;

        try
          {
            CORBA::Object_var object = server.resolve(path);
            if (!answers(object))
              {
                entry.type = EntryType::Zombie;
                return entry;
              }
            // Set before the state is asked for, because the handler below reads it: if the type
            // is already Component, the probe had succeeded and only the state is unknown;
            // otherwise the name counts as a zombie.
            entry.type = component ? EntryType::Component : EntryType::Manager;
            if (component && longFormat)
              entry.state = firstOwnedContextState(ComponentClient::resolve(server, path));
          }
        catch (const ToolError&)
          {
            // Unbound meanwhile, or gone between the liveness probe and the state.
            if (entry.type == EntryType::Component)
              entry.state = kUnknownState;
            else
              entry.type = EntryType::Zombie;
          }
        return entry;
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
          : server_(server), longFormat_(longFormat), recursive_(recursive), clean_(clean),
            out_(out)
        {
        }

        void list(const ObjectPath& path, CosNaming::NamingContext_ptr context)
        {
          if (alreadyListed(context))
            return;
          // Recorded before the descent, so that a cycle leading back here is recognised and the
          // recursion ends.
          visited_.push_back(CosNaming::NamingContext::_duplicate(context));
          // The heading appears in recursive listings. From the second context on it is preceded
          // by an empty line, since visited_ then holds more than one entry.
          if (recursive_)
            out_ << (visited_.size() > 1 ? "\n" : "") << path.text() << ":\n";

          std::vector<Binding> bindings = server_.list(context, path);
          std::sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
            return formatNameComponent(a.name) < formatNameComponent(b.name);
          });
          // Zombies are collected while printing and unbound afterwards, so the "removed" lines
          // follow the complete listing of this context.
          std::vector<ObjectPath> zombies;
          for (const Binding& binding : bindings)
            {
              const ListingEntry entry =
                describeEntry(server_, path.child(binding.name), binding, longFormat_);
              out_ << formatListingEntry(entry, longFormat_) << "\n";
              if (entry.type == EntryType::Zombie)
                zombies.push_back(path.child(binding.name));
            }
          if (clean_)
            removeZombies(server_, zombies, out_);
          if (!recursive_)
            return;
          // A second pass, so that a context's own entries stay together under its heading before
          // those of its children. A ToolError from resolving a child ends the whole walk.
          for (const Binding& binding : bindings)
            {
              if (!binding.isContext)
                continue;
              const ObjectPath child = path.child(binding.name);
              CORBA::Object_var object = server_.resolve(child);
              CosNaming::NamingContext_var childContext = asContext(object, child);
              // A child whose object turns out not to be a naming context is skipped, although its
              // binding was marked as one.
              if (!CORBA::is_nil(childContext))
                list(child, childContext);
            }
        }

      private:
        bool alreadyListed(CosNaming::NamingContext_ptr context) const
        {
          // Compares object references rather than paths, which is what catches one context bound
          // under two names.
          for (const CosNaming::NamingContext_var& seen : visited_)
            if (seen->_is_equivalent(context))
              return true;
          return false;
        }

        // The server and the stream are held by reference and must outlive the lister.
        NameServer& server_;
        const bool longFormat_;
        const bool recursive_;
        const bool clean_;
        std::ostream& out_;
        // Holds a reference to each context listed so far, so they stay usable for comparison
        // until the walk is over.
        std::vector<CosNaming::NamingContext_var> visited_;
      };

    } // namespace

    void listPath(Session& session, const ObjectPath& path, bool longFormat, bool recursive,
                  bool clean, std::ostream& out)
    {
      NameServer& server = session.server(path.server);
      CORBA::Object_var object = server.resolve(path);
      // A stale name is listed as the entry it is; only a live object is asked
      // whether it is a naming context.
      CosNaming::NamingContext_var context;
      if (answers(object))
        context = asContext(object, path);
      if (CORBA::is_nil(context))
        {
          // With isContext false, describeEntry goes by the kind: a component or manager name is
          // resolved and probed again, another name is printed as Other.
          const Binding binding{path.names.back(), false};
          const ListingEntry entry = describeEntry(server, path, binding, longFormat);
          out << formatListingEntry(entry, longFormat) << "\n";
          if (clean && entry.type == EntryType::Zombie)
            removeZombies(server, {path}, out);
          return;
        }
      TreeLister(server, longFormat, recursive, clean, out).list(path, context);
    }

  } // namespace detail
} // namespace rtctl
