/*
 * Walks a naming service depth first and returns the full, stringified names of the objects of one
 * kind; it also resolves single names. Each nested context is entered by recursion, which extends
 * the name prefix and the path of contexts currently being walked, so that a loop of bindings
 * ends. Iterators and subcontexts go through boundNamingCalls before the walk uses them. Browsers
 * are created on first use, one per address text, and shared by the whole process.
 */
#include "detail/NamingBrowser.h"

#include <corba_support/NamingCallBound.h>

#include <rtm/Manager.h>

#include <coil/stringutil.h>

#include <map>
#include <mutex>

namespace stepwise
{
  namespace
  {
    // Ends the naming service's iterator when the walk of a context is
    // over, however it ends: a browse runs on every search for the master,
    // and iterators that are only released pile up inside the naming
    // service.
    class IteratorCloser
    {
    public:
      explicit IteratorCloser(CosNaming::BindingIterator_ptr iterator) : m_iterator(iterator) {}
      ~IteratorCloser()
      {
        // A destructor must not let an exception out: it may run while another one is already
        // unwinding the walk.
        try
          {
            m_iterator->destroy();
          }
        catch (const CORBA::SystemException&)
          {
            // The naming service reclaims an iterator it can no longer
            // reach us about; nothing is left to do here.
          }
      }
      // A copy would call destroy a second time on the same iterator.
      IteratorCloser(const IteratorCloser&) = delete;
      IteratorCloser& operator=(const IteratorCloser&) = delete;

    private:
      // Borrowed: the _var that owns the reference must outlive this object.
      CosNaming::BindingIterator_ptr m_iterator;
    };

    // The path holds only the contexts between the root and the current one, so a context bound in
    // two separate branches is still listed under both names.
    bool isOnPath(CosNaming::NamingContext_ptr context,
                  const std::vector<CosNaming::NamingContext_ptr>& path)
    {
      for (CosNaming::NamingContext_ptr visited : path)
        if (context->_is_equivalent(visited))
          return true;
      return false;
    }

    // With a base of two components and a relative name of one, the length grows from 2 to 3 and
    // the new component lands at index 2.
    CosNaming::Name joined(const CosNaming::Name& base, const CosNaming::Name& relative)
    {
      CosNaming::Name full(base);
      const CORBA::ULong baseLength = full.length();
      full.length(baseLength + relative.length());
      for (CORBA::ULong i = 0; i < relative.length(); ++i)
        full[baseLength + i] = relative[i];
      return full;
    }
  } // namespace

  NamingBrowser::NamingBrowser(CORBA::ORB_ptr orb, const char* name_server)
    : m_logger(""), m_naming(orb, name_server)
  {
    // The middleware's naming client need not bound its requests; every
    // walk and resolve of this browser starts at the root context.
    corba_support::boundNamingCalls(m_naming.getRootContext());
  }

  // A nil result is logged and still returned, so callers must test for it; exceptions of the
  // lookup pass through.
  CORBA::Object_ptr NamingBrowser::resolve(const char* name)
  {
    RTC::Logger& rtclog = m_logger;
    CORBA::Object_ptr obj = m_naming.resolve(name);
    if (CORBA::is_nil(obj))
      RTC_ERROR(("Resolve object fail"));
    return obj;
  }

  std::vector<std::string> NamingBrowser::browse(const std::string& kind)
  {
    return listByKind(m_naming.getRootContext(), CosNaming::Name(), kind);
  }

  std::vector<std::string> NamingBrowser::listByKind(CosNaming::NamingContext_ptr context,
                                                     const CosNaming::Name& base,
                                                     const std::string& kind)
  {
    ContextPath path;
    // A fresh path for each browse, so walks running at the same time share no path.
    return listByKind(context, base, kind, path);
  }

  std::vector<std::string> NamingBrowser::listByKind(CosNaming::NamingContext_ptr context,
                                                     const CosNaming::Name& base,
                                                     const std::string& kind, ContextPath& path)
  {
    RTC::Logger& rtclog = m_logger;
    std::vector<std::string> result;
    if (CORBA::is_nil(context))
      {
        RTC_ERROR(("Context is nil"));
        return result;
      }

    // A count of 0: every binding comes through the iterator.
    CosNaming::BindingList_var bindings;
    CosNaming::BindingIterator_var iterator;
    context->list(0, bindings, iterator);
    if (CORBA::is_nil(iterator))
      return result;
    corba_support::boundNamingCalls(iterator.in());
    // Declared after the iterator's _var and so destroyed first: destroy() is called while the
    // reference is still held.
    IteratorCloser closer(iterator.in());

    // Pushed before the children are looked at, so that a context bound directly inside itself is
    // caught too. An exception skips the pop at the end, which does no harm because the path is
    // dropped with the browse.
    path.push_back(context);
    CosNaming::Binding_var binding;
    while (iterator->next_one(binding))
      {
        const CosNaming::Name& relative = binding->binding_name;
        // The kind test below reads relative[0], which needs at least one component.
        if (relative.length() == 0)
          continue;
        const CosNaming::Name full = joined(base, relative);

        // A context can also be bound as a plain object, in which case the binding type does not
        // reveal it and the object itself has to be asked.
        CosNaming::NamingContext_var sub = binding->binding_type == CosNaming::ncontext
                                             ? resolveSubContext(context, relative)
                                             : contextBoundAsObject(context, relative);
        // Contexts are entered whatever their kind; the kind filter applies only to bindings that
        // are not contexts.
        if (!CORBA::is_nil(sub))
          {
            if (isOnPath(sub.in(), path))
              {
                CORBA::String_var name = m_naming.toString(full);
                RTC_WARN_STR("context bound inside itself not entered again: " << name.in());
                continue;
              }
            std::vector<std::string> found = listByKind(sub.in(), full, kind, path);
            result.insert(result.end(), found.begin(), found.end());
          }
        else if (binding->binding_type == CosNaming::ncontext)
          continue;
        else if (kind == relative[0].kind.in())
          {
            CORBA::String_var name = m_naming.toString(full);
            result.push_back(name.in());
          }
      }
    path.pop_back();
    return result;
  }

  // Unlike contextBoundAsObject, this lets exceptions of the lookup pass, which ends the whole
  // browse. The caller owns the returned reference.
  CosNaming::NamingContext_ptr
  NamingBrowser::resolveSubContext(CosNaming::NamingContext_ptr context,
                                   const CosNaming::Name& binding)
  {
    RTC::Logger& rtclog = m_logger;
    CORBA::Object_var obj = context->resolve(binding);
    CosNaming::NamingContext_ptr sub =
      CosNaming::NamingContext::_narrow(corba_support::boundNamingCalls(obj.in()));
    if (CORBA::is_nil(sub))
      RTC_ERROR(("context object resolve fail"));
    corba_support::boundNamingCalls(sub);
    return sub;
  }

  CosNaming::NamingContext_ptr
  NamingBrowser::contextBoundAsObject(CosNaming::NamingContext_ptr context,
                                      const CosNaming::Name& binding)
  {
    try
      {
        CORBA::Object_var obj = context->resolve(binding);
        // The bound is set before _is_a, which may itself be a remote call to an object that no
        // longer answers.
        if (CORBA::is_nil(obj) ||
            !corba_support::boundNamingCalls(obj.in())->_is_a(CosNaming::NamingContext::_PD_repoId))
          return CosNaming::NamingContext::_nil();
        CosNaming::NamingContext_ptr sub = CosNaming::NamingContext::_narrow(obj.in());
        corba_support::boundNamingCalls(sub);
        return sub;
      }
    catch (const CORBA::Exception&)
      {
        // Gone since it was listed, or an object that does not answer: no
        // context to walk; the binding is taken as the object it names.
        return CosNaming::NamingContext::_nil();
      }
  }

  std::vector<std::string> configuredNameServers()
  {
    const std::string value = RTC::Manager::instance().getConfig().getProperty("corba.nameservers");
    return coil::split(value, ",", true);
  }

  // The lock is held while a browser is built, so two threads asking for the same address get the
  // same one. The caller must not delete it.
  NamingBrowser* getNamingBrowser(const std::string& address)
  {
    static std::mutex creation;
    // Never destroyed: the browsers live as long as the process.
    static auto* browsers = new std::map<std::string, NamingBrowser*>;
    std::lock_guard<std::mutex> guard(creation);
    // operator[] adds a null entry for a new address, and the reference lets the new browser be
    // stored straight into the map.
    NamingBrowser*& browser = (*browsers)[address];
    if (browser == nullptr)
      {
        try
          {
            browser = new NamingBrowser(RTC::Manager::instance().getORB(), address.c_str());
          }
        catch (...)
          {
            // Drops the null entry of the failed attempt, so the next call tries again from the
            // start. The reference above dangles from here on.
            browsers->erase(address);
            throw;
          }
      }
    return browser;
  }

  // Uses the first configured address, read afresh on each call, or an empty one when none is
  // configured.
  NamingBrowser* getNamingBrowser()
  {
    const std::vector<std::string> addresses = configuredNameServers();
    return getNamingBrowser(addresses.empty() ? std::string() : addresses.front());
  }
} // namespace stepwise
