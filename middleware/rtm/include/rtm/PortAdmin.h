// The ports of one component, in registration order.
#ifndef RTM_PORTADMIN_H
#define RTM_PORTADMIN_H

#include <rtm/PortBase.h>

#include <mutex>
#include <vector>

namespace RTC
{
  class PortAdmin
  {
  public:
    // The ports activate themselves in the root POA of the process's ORB;
    // the arguments are accepted for source compatibility.
    PortAdmin(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);

    // New lists; the caller owns them.
    PortServiceList* getPortServiceList() const;
    // Copies of the profiles: local ports without remote calls, ports
    // known by reference only through get_port_profile (skipped when
    // unreachable).
    PortProfileList* getPortProfileList() const;

    // Ports are found by their qualified name ("<instance>.<port>"); a name
    // without "." is compared with the part after the last "." instead.
    // A new reference (the caller releases it), nil when there is none.
    PortService_ptr getPortRef(const char* port_name) const;
    // Borrowed, or null.
    PortBase* getPort(const char* port_name) const;

    // False when a port of the same name is registered already.
    bool addPort(PortBase& port);
    // A port known by reference only (no local servant).
    bool addPort(PortService_ptr port);
    // Disconnects the port, deactivates its servant and unregisters it;
    // false when it is not registered.
    bool removePort(PortBase& port);
    bool removePort(PortService_ptr port);

    // activateInterfaces / deactivateInterfaces on every local port.
    void activatePorts();
    void deactivatePorts();
    // Disconnects every port, deactivates the local servants and
    // unregisters them all.
    void finalizePorts();

  private:
    struct Entry
    {
      PortService_var ref;
      PortBase* servant; // null for a port known by reference only
      std::string name;
    };

    // Index of the entry of that name, or -1.
    long indexOf(const char* port_name) const;
    long indexOf(PortService_ptr port) const;
    bool addEntry(Entry entry);
    std::vector<PortBase*> localPorts() const;
    bool remoteProfile(const Entry& entry, PortProfile& profile) const;
    // The entry, removed from the list; the caller disconnects it.
    Entry takeEntry(long index);
    void shutDown(Entry& entry);

    mutable std::mutex m_mutex; // guards m_ports; no port call is made under it
    std::vector<Entry> m_ports;
    mutable Logger rtclog;
  };
} // namespace RTC

#endif // RTM_PORTADMIN_H
