// A client of one CORBA naming service: binding with forced creation of the
// intermediate contexts, resolving, and the string form of names.
//
// String form of a name: components joined by '/'; each component is its
// id, then '.' and its kind when the kind is non-empty or the id is empty.
// '/', '.' and '\' inside ids and kinds are escaped with a backslash, and
// toName() undoes exactly that, so toName(toString(n)) == n for every name
// (dotted host names included).
//
// Every request this client makes waits at most namingCallTimeoutMs for its
// reply, the connection included: a naming service that accepts connections
// but never answers costs a caller that long and then raises the ORB's
// TIMEOUT (or TRANSIENT), instead of holding it for good.
#ifndef RTM_CORBANAMING_H
#define RTM_CORBANAMING_H

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <string>
#include <vector>

namespace RTC
{
#ifndef RTM_AS_RELEASED_HEADERS
  // The bound of one request on a naming service, in milliseconds.
  const CORBA::ULong namingCallTimeoutMs = 3000;

  // Gives `obj` (a naming context, an iterator, any reference a naming
  // service handed out) the naming call bound; nil is left alone. Returns
  // `obj`, still owned by the caller. (An extension of this layer.)
  CORBA::Object_ptr boundNamingCalls(CORBA::Object_ptr obj);
#endif

  class CorbaNaming
  {
  public:
    typedef CosNaming::NamingContext::NotFound NotFound;
    typedef CosNaming::NamingContext::CannotProceed CannotProceed;
    typedef CosNaming::NamingContext::InvalidName InvalidName;
    typedef CosNaming::NamingContext::AlreadyBound AlreadyBound;
    typedef CosNaming::NamingContext::NotEmpty NotEmpty;
    typedef CosNaming::NamingContextExt::InvalidAddress InvalidAddress;
    typedef CORBA::SystemException SystemException;

    // Not connected yet; init() connects. The ORB is duplicated.
    explicit CorbaNaming(CORBA::ORB_ptr orb);
    // name_server: "host[:port]" (port 2809 when omitted). Throws
    // std::bad_alloc when the naming service cannot be reached.
    CorbaNaming(CORBA::ORB_ptr orb, const char* name_server);
    virtual ~CorbaNaming();
    CorbaNaming(const CorbaNaming&) = delete;
    CorbaNaming& operator=(const CorbaNaming&) = delete;

    // Connects to "corbaloc::<name_server>/NameService". Throws
    // std::bad_alloc when the root context is nil; CORBA exceptions pass.
    void init(const char* name_server);
    // False when the root context is gone or cannot be reached.
    bool isAlive();

    // Bind at the root context. With force, missing intermediate contexts
    // are created (existing ones are used) and the bind is retried.
    void bind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force = true);
    void bindByString(const char* string_name, CORBA::Object_ptr obj, const bool force = true);
    void bindRecursive(CosNaming::NamingContext_ptr context, const CosNaming::Name& name,
                       CORBA::Object_ptr obj);

    // Rebind at the root context: an existing binding is replaced.
    void rebind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force = true);
    void rebindByString(const char* string_name, CORBA::Object_ptr obj, const bool force = true);
    void rebindRecursive(CosNaming::NamingContext_ptr context, const CosNaming::Name& name,
                         CORBA::Object_ptr obj);

    void bindContext(const CosNaming::Name& name, CosNaming::NamingContext_ptr name_cxt,
                     const bool force = true);
    void bindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                     const bool force = true);
    void bindContextRecursive(CosNaming::NamingContext_ptr context, const CosNaming::Name& name,
                              CosNaming::NamingContext_ptr name_cxt);
    void rebindContext(const CosNaming::Name& name, CosNaming::NamingContext_ptr name_cxt,
                       const bool force = true);
    void rebindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                       const bool force = true);
    void rebindContextRecursive(CosNaming::NamingContext_ptr context, const CosNaming::Name& name,
                                CosNaming::NamingContext_ptr name_cxt);

    // New references; naming exceptions pass to the caller.
    CORBA::Object_ptr resolve(const CosNaming::Name& name);
    CORBA::Object_ptr resolve(const char* string_name);
    CORBA::Object_ptr resolveStr(const char* string_name);

    void unbind(const CosNaming::Name& name);
    void unbind(const char* string_name);

    // New references.
    CosNaming::NamingContext_ptr newContext();
    CosNaming::NamingContext_ptr bindNewContext(const CosNaming::Name& name, bool force = true);
    CosNaming::NamingContext_ptr bindNewContext(const char* string_name, bool force = true);

    void destroy(CosNaming::NamingContext_ptr context);
    // Unbinds and destroys every context below `context`, then `context`.
    void destroyRecursive(CosNaming::NamingContext_ptr context);
    // Empties the root context.
    void clearAll();

    void list(CosNaming::NamingContext_ptr name_cxt, CORBA::ULong how_many,
              CosNaming::BindingList_var& bl, CosNaming::BindingIterator_var& bi);

    // New string. Throws InvalidName for an empty name.
    char* toString(const CosNaming::Name& name);
    // Throws InvalidName for a null or empty string.
    CosNaming::Name toName(const char* string_name);
    // New string from the root context's to_url.
    char* toUrl(char* addr, char* string_name);

    // Bind, or when already bound resolve; new references.
    CORBA::Object_ptr bindOrResolve(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name, CORBA::Object_ptr obj);
    CosNaming::NamingContext_ptr bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                                      const CosNaming::Name& name,
                                                      CosNaming::NamingContext_ptr new_context);
    CosNaming::NamingContext_ptr bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                                      const CosNaming::Name& name);

    // The corbaloc URL of the naming service.
    const char* getNameServer();
    // Borrowed: the caller must not release it.
    CosNaming::NamingContext_ptr getRootContext();

    bool isNamingContext(CORBA::Object_ptr obj);
    bool isNamingContext(const CosNaming::Name& name);
    bool isNamingContext(const char* string_name);

    // Components begin..end (end -1: the last one).
    CosNaming::Name subName(const CosNaming::Name& name, CORBA::Long begin, CORBA::Long end = -1);

  private:
    // The context that will hold the last component of `name`, below
    // `context`, creating (or resolving) every context on the way. New
    // reference; CannotProceed when the path runs through an object.
    CosNaming::NamingContext_ptr walkCreating(CosNaming::NamingContext_ptr context,
                                              const CosNaming::Name& name);
    // Unbinds everything below `context`, destroying the sub-contexts.
    void clearContext(CosNaming::NamingContext_ptr context);

    CORBA::ORB_var m_varORB;
    std::string m_nameServer;
    CosNaming::NamingContextExt_var m_rootContext;
  };
} // namespace RTC

#endif // RTM_CORBANAMING_H
