#ifndef RTCTL_DETAIL_NAMESERVER_H
#define RTCTL_DETAIL_NAMESERVER_H

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <vector>

#include "rtctl/Path.h"

namespace rtctl
{
  namespace detail
  {

    struct Binding
    {
      NameComponent name;
      bool isContext = false;
    };

    // The naming service at one address. Every naming call goes through here,
    // so its failures read the same everywhere.
    class NameServer
    {
    public:
      // Contacts the service; throws ToolError when it cannot be reached.
      NameServer(CORBA::ORB_ptr orb, const NameServerAddress& address);

      const NameServerAddress& address() const { return m_address; }

      // The object bound at the path's names (the root context for none); a
      // new reference. Throws ToolError "no such object: <path>" when unbound.
      CORBA::Object_ptr resolve(const ObjectPath& path);

      // The bindings of the context at path (resolved before), in the order
      // the service returns them.
      std::vector<Binding> list(CosNaming::NamingContext_ptr context, const ObjectPath& path);
      // Removes the binding of the path's names (not the root). Throws
      // ToolError naming the path when it is not bound.
      void unbind(const ObjectPath& path);

    private:
      std::string target() const;

      NameServerAddress m_address;
      CosNaming::NamingContext_var m_root;
    };

    CosNaming::Name toCosName(const std::vector<NameComponent>& names);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_NAMESERVER_H
