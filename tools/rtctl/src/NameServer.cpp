#include "detail/NameServer.h"

#include "detail/RemoteCall.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      // Bindings fetched per list/next_n round trip.
      constexpr CORBA::ULong bindingBatch = 100;

      void appendBindings(const CosNaming::BindingList& list, std::vector<Binding>& bindings)
      {
        for (CORBA::ULong i = 0; i < list.length(); ++i)
          {
            const CosNaming::Name& name = list[i].binding_name;
            // An empty name has no last component to read, so such an entry is dropped.
            if (name.length() == 0)
              continue;
            // Keeps the last component, which is the binding's own name within the context listed.
            const CosNaming::NameComponent& last = name[name.length() - 1];
            bindings.push_back(
              {{last.id.in(), last.kind.in()}, list[i].binding_type == CosNaming::ncontext});
          }
      }

    } // namespace

    CosNaming::Name toCosName(const std::vector<NameComponent>& names)
    {
      CosNaming::Name name;
      name.length(static_cast<CORBA::ULong>(names.size()));
      for (CORBA::ULong i = 0; i < name.length(); ++i)
        {
          // c_str() yields a const pointer, which the CORBA string member copies; a non-const
          // char* would be adopted and later freed by it.
          name[i].id = names[i].id.c_str();
          name[i].kind = names[i].kind.c_str();
        }
      return name;
    }

    NameServer::NameServer(CORBA::ORB_ptr orb, const NameServerAddress& address)
      : m_address(address)
    {
      const std::string where = target();
      m_root = remoteCall(where, "connect", [&] {
        CORBA::Object_var object = orb->string_to_object(m_address.corbaloc().c_str());
        return CosNaming::NamingContext::_narrow(object);
      });
      if (CORBA::is_nil(m_root))
        throw ToolError::failure(where + " is not a naming service");
    }

    std::string NameServer::target() const
    {
      return "name server " + m_address.text();
    }

    CORBA::Object_ptr NameServer::resolve(const ObjectPath& path)
    {
      if (path.names.empty())
        return CosNaming::NamingContext::_duplicate(m_root);
      const CosNaming::Name name = toCosName(path.names);
      try
        {
          return remoteCall(target(), "resolve", [&] { return m_root->resolve(name); });
        }
      catch (const CosNaming::NamingContext::NotFound&)
        {
          throw ToolError::failure("no such object: " + path.text());
        }
      catch (const CosNaming::NamingContext::CannotProceed&)
        {
          throw ToolError::failure("cannot resolve " + path.text() +
                                   ": the naming service cannot proceed");
        }
      catch (const CosNaming::NamingContext::InvalidName&)
        {
          throw ToolError::failure("cannot resolve " + path.text() + ": invalid name");
        }
    }

    void NameServer::unbind(const ObjectPath& path)
    {
      const CosNaming::Name name = toCosName(path.names);
      try
        {
          remoteCall(target(), "unbind", [&] { m_root->unbind(name); });
        }
      catch (const CosNaming::NamingContext::NotFound&)
        {
          throw ToolError::failure("no such object: " + path.text());
        }
      catch (const CORBA::UserException& failure)
        {
          throw ToolError::failure("cannot unbind " + path.text() + ": " + failure._name());
        }
    }

    std::vector<Binding> NameServer::list(CosNaming::NamingContext_ptr context,
                                          const ObjectPath& path)
    {
      const std::string where = path.text();
      std::vector<Binding> bindings;
      CosNaming::BindingList_var batch;
      CosNaming::BindingIterator_var iterator;
      remoteCall(where, "list", [&] { context->list(bindingBatch, batch.out(), iterator.out()); });
      appendBindings(batch.in(), bindings);
      if (CORBA::is_nil(iterator))
        return bindings;

      remoteCall(where, "next_n", [&] {
        while (iterator->next_n(bindingBatch, batch.out()))
          appendBindings(batch.in(), bindings);
        iterator->destroy();
      });
      return bindings;
    }

  } // namespace detail
} // namespace rtctl
