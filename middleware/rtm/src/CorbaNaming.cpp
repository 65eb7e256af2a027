/*
 * Wraps a CORBA naming service: it binds, resolves, lists and deletes names, and converts them to
 * and from text. Apart from isAlive(), the calls that go through the root context need init() to
 * have succeeded, which the constructor taking a server name does itself. Forced binding first
 * tries the whole name in one call and builds the intermediate contexts only after NotFound.
 * Context references obtained for further calls get a client timeout, so a dead server can't block
 * them without limit.
 */
#include <rtm/CorbaNaming.h>

#include <omniORB4/omniORB.h>

#include <new>

namespace RTC
{
  namespace
  {
    const char escapeChar = '\\';

    bool needsEscape(char c)
    {
      return c == '/' || c == '.' || c == escapeChar;
    }

    // Puts a backslash before each slash, dot and backslash, so a.b/c becomes a\.b\/c and toName()
    // can tell them from separators.
    std::string escapeText(const char* text)
    {
      std::string out;
      for (const char* p = text; *p; ++p)
        {
          if (needsEscape(*p))
            out += escapeChar;
          out += *p;
        }
      return out;
    }

    std::string unescapeText(const std::string& text)
    {
      std::string out;
      for (std::string::size_type i = 0; i < text.size(); ++i)
        {
          // The character after a backslash is taken literally; a lone backslash at the end of the
          // text is kept.
          if (text[i] == escapeChar && i + 1 < text.size())
            ++i;
          out += text[i];
        }
      return out;
    }

    // Splits at every `separator` not preceded by an escape (escape pairs
    // are kept as they are).
    std::vector<std::string> splitUnescaped(const std::string& text, char separator)
    {
      // Starts with one part, so empty text gives a single empty part, and neighbouring separators
      // give empty parts between them.
      std::vector<std::string> parts(1);
      for (std::string::size_type i = 0; i < text.size(); ++i)
        {
          if (text[i] == escapeChar && i + 1 < text.size())
            {
              parts.back() += text[i];
              // Advancing past the escaped character keeps it from being tested as a separator.
              // The backslash stays because toComponent() must still recognise escaped dots.
              parts.back() += text[++i];
            }
          else if (text[i] == separator)
            parts.emplace_back();
          else
            parts.back() += text[i];
        }
      return parts;
    }

    // Position of the last '.' not preceded by an escape, or npos.
    std::string::size_type lastUnescapedDot(const std::string& text)
    {
      std::string::size_type dot = std::string::npos;
      for (std::string::size_type i = 0; i < text.size(); ++i)
        {
          if (text[i] == escapeChar)
            ++i;
          else if (text[i] == '.')
            dot = i;
        }
      return dot;
    }

    // The last unescaped dot divides id from kind: a.b.c gives id a.b and kind c, while a\.b is
    // all id. The split comes before unescaping, since afterwards an escaped dot would look like a
    // separator. Assigning a const char* makes the component copy the text, so the temporary
    // strings may end.
    CosNaming::NameComponent toComponent(const std::string& part)
    {
      CosNaming::NameComponent component;
      std::string::size_type dot = lastUnescapedDot(part);
      if (dot == std::string::npos)
        {
          component.id = unescapeText(part).c_str();
          component.kind = "";
        }
      else
        {
          component.id = unescapeText(part.substr(0, dot)).c_str();
          component.kind = unescapeText(part.substr(dot + 1)).c_str();
        }
      return component;
    }

    CosNaming::Name singleComponent(const CosNaming::Name& name, CORBA::ULong index)
    {
      CosNaming::Name one;
      one.length(1);
      one[0] = name[index];
      return one;
    }
  } // namespace

  // Sets the timeout on this one reference and hands the same pointer back without changing
  // ownership, so the call can be nested in an expression. Nil is allowed and passes through.
  CORBA::Object_ptr boundNamingCalls(CORBA::Object_ptr obj)
  {
    if (!CORBA::is_nil(obj))
      omniORB::setClientCallTimeout(obj, namingCallTimeoutMs);
    return obj;
  }

  // Leaves the root context nil; init() must follow before names are used.
  CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb) : m_varORB(CORBA::ORB::_duplicate(orb)) {}

  CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb, const char* name_server)
    : m_varORB(CORBA::ORB::_duplicate(orb))
  {
    try
      {
        init(name_server);
      }
    catch (const CORBA::Exception&)
      {
        // Callers see one exception type, std::bad_alloc, for a CORBA failure as well as for the
        // nil root context that init() reports itself.
        throw std::bad_alloc();
      }
  }

  CorbaNaming::~CorbaNaming() = default;

  void CorbaNaming::init(const char* name_server)
  {
    // For example, host:2809 becomes corbaloc::host:2809/NameService. The argument must not be
    // null.
    m_nameServer = std::string("corbaloc::") + name_server + "/NameService";
    CORBA::Object_var obj = m_varORB->string_to_object(m_nameServer.c_str());
    // The narrow asks the service for its type: the first remote call.
    boundNamingCalls(obj);
    m_rootContext = CosNaming::NamingContextExt::_narrow(obj);
    if (CORBA::is_nil(m_rootContext))
      throw std::bad_alloc();
    // Narrowing can return a different reference object, which needs its own timeout.
    boundNamingCalls(m_rootContext);
  }

  bool CorbaNaming::isAlive()
  {
    if (CORBA::is_nil(m_rootContext))
      return false;
    try
      {
        // Asks the server itself. A system exception, such as an expired timeout or a refused
        // connection, counts as not alive.
        return !m_rootContext->_non_existent();
      }
    catch (const CORBA::SystemException&)
      {
        return false;
      }
  }

  // --- binding ---------------------------------------------------------

  void CorbaNaming::bind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force)
  {
    try
      {
        m_rootContext->bind(name, obj);
      }
    catch (const NotFound&)
      {
        if (!force)
          throw;
        bindRecursive(m_rootContext, name, obj);
      }
  }

  void CorbaNaming::bindByString(const char* string_name, CORBA::Object_ptr obj, const bool force)
  {
    bind(toName(string_name), obj, force);
  }

  void CorbaNaming::bindRecursive(CosNaming::NamingContext_ptr context, const CosNaming::Name& name,
                                  CORBA::Object_ptr obj)
  {
    // For a/b/c this obtains the context a/b, creating what is missing, and binds just c in it.
    CosNaming::NamingContext_var parent = walkCreating(context, name);
    parent->bind(singleComponent(name, name.length() - 1), obj);
  }

  void CorbaNaming::rebind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force)
  {
    try
      {
        m_rootContext->rebind(name, obj);
      }
    catch (const NotFound&)
      {
        if (!force)
          throw;
        rebindRecursive(m_rootContext, name, obj);
      }
  }

  void CorbaNaming::rebindByString(const char* string_name, CORBA::Object_ptr obj, const bool force)
  {
    rebind(toName(string_name), obj, force);
  }

  void CorbaNaming::rebindRecursive(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    CosNaming::NamingContext_var parent = walkCreating(context, name);
    parent->rebind(singleComponent(name, name.length() - 1), obj);
  }

  // Binding as a context, unlike bind(), lets later names be resolved through it. Force works as
  // in bind().
  void CorbaNaming::bindContext(const CosNaming::Name& name, CosNaming::NamingContext_ptr name_cxt,
                                const bool force)
  {
    try
      {
        m_rootContext->bind_context(name, name_cxt);
      }
    catch (const NotFound&)
      {
        if (!force)
          throw;
        bindContextRecursive(m_rootContext, name, name_cxt);
      }
  }

  void CorbaNaming::bindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                                const bool force)
  {
    bindContext(toName(string_name), name_cxt, force);
  }

  void CorbaNaming::bindContextRecursive(CosNaming::NamingContext_ptr context,
                                         const CosNaming::Name& name,
                                         CosNaming::NamingContext_ptr name_cxt)
  {
    CosNaming::NamingContext_var parent = walkCreating(context, name);
    parent->bind_context(singleComponent(name, name.length() - 1), name_cxt);
  }

  void CorbaNaming::rebindContext(const CosNaming::Name& name,
                                  CosNaming::NamingContext_ptr name_cxt, const bool force)
  {
    try
      {
        m_rootContext->rebind_context(name, name_cxt);
      }
    catch (const NotFound&)
      {
        if (!force)
          throw;
        rebindContextRecursive(m_rootContext, name, name_cxt);
      }
  }

  void CorbaNaming::rebindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                                  const bool force)
  {
    rebindContext(toName(string_name), name_cxt, force);
  }

  void CorbaNaming::rebindContextRecursive(CosNaming::NamingContext_ptr context,
                                           const CosNaming::Name& name,
                                           CosNaming::NamingContext_ptr name_cxt)
  {
    CosNaming::NamingContext_var parent = walkCreating(context, name);
    parent->rebind_context(singleComponent(name, name.length() - 1), name_cxt);
  }

  // Follows all components but the last and returns the context that is to hold the last one; the
  // caller owns the reference. A one-component name returns a duplicate of the starting context.
  // If a later step fails, contexts created before it remain on the server.
  CosNaming::NamingContext_ptr CorbaNaming::walkCreating(CosNaming::NamingContext_ptr context,
                                                         const CosNaming::Name& name)
  {
    if (name.length() == 0)
      throw InvalidName();
    CosNaming::NamingContext_var current = CosNaming::NamingContext::_duplicate(context);
    // Written as i + 1 to leave out the last component: for a/b/c it visits 0 and 1.
    for (CORBA::ULong i = 0; i + 1 < name.length(); ++i)
      {
        CosNaming::NamingContext_var next = bindOrResolveContext(current, singleComponent(name, i));
        boundNamingCalls(next);
        // Nil means that the name exists but isn't bound to a context, so the path can't go
        // through it.
        if (CORBA::is_nil(next))
          throw CannotProceed(current, subName(name, i));
        // Hands the reference over without a release by next; the assignment releases the previous
        // context.
        current = next._retn();
      }
    return current._retn();
  }

  // --- resolving and unbinding -------------------------------------------

  CORBA::Object_ptr CorbaNaming::resolve(const CosNaming::Name& name)
  {
    return m_rootContext->resolve(name);
  }

  CORBA::Object_ptr CorbaNaming::resolve(const char* string_name)
  {
    return resolve(toName(string_name));
  }

  CORBA::Object_ptr CorbaNaming::resolveStr(const char* string_name)
  {
    return resolve(toName(string_name));
  }

  void CorbaNaming::unbind(const CosNaming::Name& name)
  {
    m_rootContext->unbind(name);
  }

  void CorbaNaming::unbind(const char* string_name)
  {
    unbind(toName(string_name));
  }

  // --- contexts ------------------------------------------------------------

  CosNaming::NamingContext_ptr CorbaNaming::newContext()
  {
    CosNaming::NamingContext_ptr context = m_rootContext->new_context();
    boundNamingCalls(context);
    return context;
  }

  // Creates and names the context in one step. With force, a missing path is built first and the
  // call repeated in the parent. The caller owns the result.
  CosNaming::NamingContext_ptr CorbaNaming::bindNewContext(const CosNaming::Name& name, bool force)
  {
    CosNaming::NamingContext_ptr context;
    try
      {
        context = m_rootContext->bind_new_context(name);
      }
    catch (const NotFound&)
      {
        if (!force)
          throw;
        CosNaming::NamingContext_var parent = walkCreating(m_rootContext, name);
        context = parent->bind_new_context(singleComponent(name, name.length() - 1));
      }
    boundNamingCalls(context);
    return context;
  }

  CosNaming::NamingContext_ptr CorbaNaming::bindNewContext(const char* string_name, bool force)
  {
    return bindNewContext(toName(string_name), force);
  }

  void CorbaNaming::destroy(CosNaming::NamingContext_ptr context)
  {
    context->destroy();
  }

  // Emptying comes first because the service refuses to destroy a context that still has bindings.
  void CorbaNaming::destroyRecursive(CosNaming::NamingContext_ptr context)
  {
    clearContext(context);
    context->destroy();
  }

  // Empties the root context but doesn't destroy it, so the service stays usable.
  void CorbaNaming::clearAll()
  {
    clearContext(m_rootContext);
  }

  void CorbaNaming::clearContext(CosNaming::NamingContext_ptr context)
  {
    CosNaming::BindingList_var bindings;
    CosNaming::BindingIterator_var rest;
    // Collect first: unbinding while iterating would invalidate the iterator.
    std::vector<CosNaming::Binding> all;
    // Bindings arrive in blocks of at most 100. With 250, list() delivers 100 and next_n() then
    // 100 and 50, until it returns false and the loop ends. The iterator is nil when the first
    // block held everything.
    context->list(100, bindings.out(), rest.out());
    boundNamingCalls(rest);
    for (;;)
      {
        for (CORBA::ULong i = 0; i < bindings->length(); ++i)
          all.push_back(bindings[i]);
        if (CORBA::is_nil(rest) || !rest->next_n(100, bindings.out()))
          break;
      }
    if (!CORBA::is_nil(rest))
      rest->destroy();

    for (const CosNaming::Binding& binding : all)
      {
        if (binding.binding_type == CosNaming::ncontext)
          {
            CORBA::Object_var obj = context->resolve(binding.binding_name);
            CosNaming::NamingContext_var child =
              CosNaming::NamingContext::_narrow(boundNamingCalls(obj));
            boundNamingCalls(child);
            // A binding that turns out not to be a context is merely unbound.
            if (!CORBA::is_nil(child))
              destroyRecursive(child);
          }
        // Destroying a child doesn't remove its name from the parent, so the name is unbound in
        // either case.
        context->unbind(binding.binding_name);
      }
  }

  // Returns at most how_many bindings in bl; bi gives access to the rest and is nil if there are
  // none.
  void CorbaNaming::list(CosNaming::NamingContext_ptr name_cxt, CORBA::ULong how_many,
                         CosNaming::BindingList_var& bl, CosNaming::BindingIterator_var& bi)
  {
    name_cxt->list(how_many, bl.out(), bi.out());
    boundNamingCalls(bi);
  }

  // --- string form -----------------------------------------------------------

  char* CorbaNaming::toString(const CosNaming::Name& name)
  {
    if (name.length() == 0)
      throw InvalidName();
    std::string text;
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      {
        if (i > 0)
          text += '/';
        const char* id = name[i].id;
        const char* kind = name[i].kind;
        text += escapeText(id);
        // The dot is left out only for an id without a kind. Id a with kind c gives a.c, an empty
        // id with kind c gives .c, and a component with both empty gives a single dot, which keeps
        // it from vanishing.
        if (*id == '\0' || *kind != '\0')
          text += '.';
        text += escapeText(kind);
      }
    return CORBA::string_dup(text.c_str());
  }

  CosNaming::Name CorbaNaming::toName(const char* string_name)
  {
    if (string_name == nullptr || *string_name == '\0')
      throw InvalidName();
    std::vector<std::string> parts;
    // Empty parts are dropped, so /a//b.c/ yields two components, a and b with kind c. Text made
    // up only of slashes raises InvalidName, like null or empty text.
    for (const std::string& part : splitUnescaped(string_name, '/'))
      if (!part.empty())
        parts.push_back(part);
    if (parts.empty())
      throw InvalidName();

    CosNaming::Name name;
    name.length(static_cast<CORBA::ULong>(parts.size()));
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      name[i] = toComponent(parts[i]);
    return name;
  }

  char* CorbaNaming::toUrl(char* addr, char* string_name)
  {
    return m_rootContext->to_url(addr, string_name);
  }

  // --- helpers ---------------------------------------------------------------

  CORBA::Object_ptr CorbaNaming::bindOrResolve(CosNaming::NamingContext_ptr context,
                                               const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    try
      {
        context->bind(name, obj);
        return CORBA::Object::_duplicate(obj);
      }
    catch (const AlreadyBound&)
      {
        return context->resolve(name);
      }
  }

  CosNaming::NamingContext_ptr
  CorbaNaming::bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name,
                                    CosNaming::NamingContext_ptr new_context)
  {
    try
      {
        context->bind_context(name, new_context);
        return CosNaming::NamingContext::_duplicate(new_context);
      }
    catch (const AlreadyBound&)
      {
        CORBA::Object_var obj = context->resolve(name);
        // Nil when the existing binding isn't a context; callers must check for it.
        return CosNaming::NamingContext::_narrow(obj);
      }
  }

  CosNaming::NamingContext_ptr
  CorbaNaming::bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name)
  {
    try
      {
        // Creating first and resolving only on AlreadyBound leaves no gap between a check and the
        // creation in which another client could take the name.
        return context->bind_new_context(name);
      }
    catch (const AlreadyBound&)
      {
        CORBA::Object_var obj = context->resolve(name);
        return CosNaming::NamingContext::_narrow(obj);
      }
  }

  // The pointer refers to m_nameServer and is valid until init() runs again or this object ends.
  const char* CorbaNaming::getNameServer()
  {
    return m_nameServer.c_str();
  }

  // The reference stays owned by this object; callers must not release it and must duplicate it to
  // keep it.
  CosNaming::NamingContext_ptr CorbaNaming::getRootContext()
  {
    return m_rootContext.in();
  }

  bool CorbaNaming::isNamingContext(CORBA::Object_ptr obj)
  {
    if (CORBA::is_nil(obj))
      return false;
    CosNaming::NamingContext_var context = CosNaming::NamingContext::_narrow(obj);
    return !CORBA::is_nil(context);
  }

  // An unbound name raises NotFound from resolve() instead of returning false.
  bool CorbaNaming::isNamingContext(const CosNaming::Name& name)
  {
    CORBA::Object_var obj = resolve(name);
    return isNamingContext(obj.in());
  }

  bool CorbaNaming::isNamingContext(const char* string_name)
  {
    return isNamingContext(toName(string_name));
  }

  // Both ends are inclusive, and a negative or too large end means the last component. For a/b/c,
  // begin 1 and end -1 give b/c; begin 3 gives an empty name, as does any range of an empty name.
  CosNaming::Name CorbaNaming::subName(const CosNaming::Name& name, CORBA::Long begin,
                                       CORBA::Long end)
  {
    CORBA::Long length = static_cast<CORBA::Long>(name.length());
    if (end < 0 || end >= length)
      end = length - 1;
    if (begin < 0)
      begin = 0;
    CosNaming::Name part;
    if (begin > end)
      return part;
    part.length(static_cast<CORBA::ULong>(end - begin + 1));
    for (CORBA::Long i = begin; i <= end; ++i)
      part[static_cast<CORBA::ULong>(i - begin)] = name[static_cast<CORBA::ULong>(i)];
    return part;
  }
} // namespace RTC
