// Lists and resolves the object bindings of the configured CORBA naming
// services, walking a naming graph from its root context. Every request on
// a naming service waits at most corba_support::namingCallTimeoutMs for its reply.
#ifndef STEPWISE_NAMINGBROWSER_H
#define STEPWISE_NAMINGBROWSER_H

#include <rtm/CorbaNaming.h>
#include <rtm/SystemLogger.h>

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <string>
#include <vector>

namespace stepwise
{
  // Names travel as the single string RTC::CorbaNaming::toString makes of a
  // full name; resolve() accepts such a string back. Every browse asks the
  // naming service afresh; nothing is cached.
  //
  // Not thread-safe for construction; the operations themselves keep no
  // state and may run on several threads at once.
  class NamingBrowser
  {
  public:
    // name_server: "host[:port]" of the naming service. Throws
    // std::bad_alloc when it cannot be reached, does not answer or holds no
    // naming context.
    NamingBrowser(CORBA::ORB_ptr orb, const char* name_server);
    NamingBrowser(const NamingBrowser&) = delete;
    NamingBrowser& operator=(const NamingBrowser&) = delete;

    // A new reference, nil when the naming service holds a nil reference
    // under the name (logged). Naming and CORBA exceptions pass.
    CORBA::Object_ptr resolve(const char* name);

    // The stringified full names of every object binding below the root
    // (contexts bound as objects are walked, not listed)
    // whose (first) name component has exactly this kind, depth first in
    // the order the naming service's iterators deliver the bindings.
    // Exceptions of the naming service or the transport pass.
    std::vector<std::string> browse(const std::string& kind);

    // The walk of one context: `base` is the context's name relative to the
    // root (empty for the root). A context bound inside itself, directly or
    // further down, is not entered again below itself (logged).
    std::vector<std::string> listByKind(CosNaming::NamingContext_ptr context,
                                        const CosNaming::Name& base, const std::string& kind);

  private:
    typedef std::vector<CosNaming::NamingContext_ptr> ContextPath;

    // `path`: the contexts from the walk's start down to `context`'s
    // parent, borrowed.
    std::vector<std::string> listByKind(CosNaming::NamingContext_ptr context,
                                        const CosNaming::Name& base, const std::string& kind,
                                        ContextPath& path);
    // The naming context bound under `binding` in `context`, or nil (logged)
    // when the binding's object is not a naming context. A new reference.
    CosNaming::NamingContext_ptr resolveSubContext(CosNaming::NamingContext_ptr context,
                                                   const CosNaming::Name& binding);
    // The naming context bound as a plain object (binding type nobject)
    // under `binding` in `context`, as some naming clients bind the
    // contexts they create; nil when the object is no naming context or
    // does not answer. A new reference.
    CosNaming::NamingContext_ptr contextBoundAsObject(CosNaming::NamingContext_ptr context,
                                                      const CosNaming::Name& binding);

    RTC::Logger m_logger;
    RTC::CorbaNaming m_naming;
  };

  // The entries of the manager's "corba.nameservers", in order: the value
  // split at commas, blanks around each entry trimmed, empty ones dropped.
  std::vector<std::string> configuredNameServers();

  // The process's browser of the naming service at `address` ("host[:port]"),
  // with the manager's ORB. Created on the first successful call for that
  // address and never destroyed; borrowed. A failed creation throws and
  // leaves nothing behind, so the next call tries again. Safe to call from
  // several threads.
  NamingBrowser* getNamingBrowser(const std::string& address);

  // The browser of the first configured naming service; with none
  // configured, that of the empty address (which fails as the ORB says).
  NamingBrowser* getNamingBrowser();
} // namespace stepwise

#endif // STEPWISE_NAMINGBROWSER_H
