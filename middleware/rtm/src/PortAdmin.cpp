/*
 * Keeps the list of a component's ports and finds them by name or object reference. An entry holds
 * a reference and a name, plus a servant pointer for a local port; a null servant marks a remote
 * port, whose profile has to be fetched by a CORBA call. m_mutex guards m_ports. Calls that may
 * reach other processes, such as profile queries and disconnects, work on entries copied or moved
 * out of the list, so the lock is not held for them.
 */
#include <rtm/PortAdmin.h>

namespace RTC
{
  namespace
  {
    std::string afterLastDot(const std::string& name)
    {
      std::string::size_type dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(dot + 1);
    }

    // A wanted name without a dot is compared with the last part only: "out" matches
    // "Sensor0.out". With a dot the whole name must agree, so "Other0.out" does not match it.
    bool nameMatches(const std::string& registered, const char* wanted)
    {
      std::string name = wanted;
      if (name.find('.') == std::string::npos)
        return afterLastDot(registered) == name;
      return registered == name;
    }
  } // namespace

  PortAdmin::PortAdmin(CORBA::ORB_ptr /*orb*/, PortableServer::POA_ptr /*poa*/)
    : rtclog("PortAdmin")
  {
  }

  PortServiceList* PortAdmin::getPortServiceList() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    PortServiceList* list = new PortServiceList();
    list->length(static_cast<CORBA::ULong>(m_ports.size()));
    for (CORBA::ULong i = 0; i < list->length(); ++i)
      (*list)[i] = PortService::_duplicate(m_ports[i].ref.in());
    return list;
  }

  // A local port is asked directly. A remote one that cannot answer is left out, so the list can
  // be shorter than the one from getPortServiceList().
  PortProfileList* PortAdmin::getPortProfileList() const
  {
    std::vector<Entry> entries;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      entries = m_ports;
    }
    PortProfileList* list = new PortProfileList();
    for (const Entry& entry : entries)
      {
        PortProfile profile;
        if (entry.servant != nullptr)
          profile = entry.servant->getPortProfile();
        else if (!remoteProfile(entry, profile))
          continue;
        CORBA::ULong n = list->length();
        list->length(n + 1);
        (*list)[n] = profile;
      }
    return list;
  }

  PortService_ptr PortAdmin::getPortRef(const char* port_name) const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    long index = indexOf(port_name);
    if (index < 0)
      return PortService::_nil();
    return PortService::_duplicate(m_ports[static_cast<size_t>(index)].ref.in());
  }

  PortBase* PortAdmin::getPort(const char* port_name) const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    long index = indexOf(port_name);
    return index < 0 ? nullptr : m_ports[static_cast<size_t>(index)].servant;
  }

  // The servant is activated first because activation sets the reference that the entry stores; it
  // does nothing on a port that is active already. The reference from getPortRef() is borrowed,
  // hence the duplicate.
  bool PortAdmin::addPort(PortBase& port)
  {
    port.activateServant();
    return addEntry(Entry{PortService::_duplicate(port.getPortRef()), &port, port.getName()});
  }

  // The name is read once, over CORBA, before the lock is taken. A nil port, or one whose profile
  // cannot be read, is not registered.
  bool PortAdmin::addPort(PortService_ptr port)
  {
    if (CORBA::is_nil(port))
      return false;
    std::string name;
    try
      {
        PortProfile_var profile = port->get_port_profile();
        name = static_cast<const char*>(profile->name);
      }
    catch (const CORBA::SystemException& e)
      {
        RTC_ERROR(("addPort: the port's profile could not be read (%s)", e._name()));
        return false;
      }
    return addEntry(Entry{PortService::_duplicate(port), nullptr, name});
  }

  // Matches by servant address, so a remote entry is never hit. The entry leaves the list under
  // the lock, which makes a second removal of the port return false, and is shut down after it.
  bool PortAdmin::removePort(PortBase& port)
  {
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      long index = -1;
      for (size_t i = 0; i < m_ports.size(); ++i)
        if (m_ports[i].servant == &port)
          index = static_cast<long>(i);
      if (index < 0)
        return false;
      entry = takeEntry(index);
    }
    shutDown(entry);
    return true;
  }

  bool PortAdmin::removePort(PortService_ptr port)
  {
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      long index = indexOf(port);
      if (index < 0)
        return false;
      entry = takeEntry(index);
    }
    shutDown(entry);
    return true;
  }

  // Uses a copy of the pointers, so m_mutex is free while the ports activate. The ports must
  // outlive the loop, as the list does not own them.
  void PortAdmin::activatePorts()
  {
    for (PortBase* port : localPorts())
      port->activateInterfaces();
  }

  void PortAdmin::deactivatePorts()
  {
    for (PortBase* port : localPorts())
      port->deactivateInterfaces();
  }

  // The swap empties the list in one step; lookups find nothing from then on, while the ports are
  // still being shut down.
  void PortAdmin::finalizePorts()
  {
    std::vector<Entry> entries;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      entries.swap(m_ports);
    }
    for (Entry& entry : entries)
      shutDown(entry);
  }

  // --- private ---

  std::vector<PortBase*> PortAdmin::localPorts() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PortBase*> ports;
    for (const Entry& entry : m_ports)
      if (entry.servant != nullptr)
        ports.push_back(entry.servant);
    return ports;
  }

  bool PortAdmin::remoteProfile(const Entry& entry, PortProfile& profile) const
  {
    try
      {
        PortProfile_var remote = entry.ref->get_port_profile();
        profile = remote.in();
        return true;
      }
    catch (const CORBA::SystemException& e)
      {
        RTC_WARN(("port %s: get_port_profile raised %s", entry.name.c_str(), e._name()));
        return false;
      }
  }

  // The caller must hold m_mutex, which is not recursive. A local port is asked for its present
  // name, since setOwner() and setName() can change it after registration; entry.name serves only
  // for remote ports.
  long PortAdmin::indexOf(const char* port_name) const
  {
    for (size_t i = 0; i < m_ports.size(); ++i)
      {
        const Entry& entry = m_ports[i];
        std::string name = entry.servant != nullptr ? entry.servant->getName() : entry.name;
        if (nameMatches(name, port_name))
          return static_cast<long>(i);
      }
    return -1;
  }

  long PortAdmin::indexOf(PortService_ptr port) const
  {
    for (size_t i = 0; i < m_ports.size(); ++i)
      if (m_ports[i].ref->_is_equivalent(port))
        return static_cast<long>(i);
    return -1;
  }

  // The test and the insertion share one lock, so two threads cannot both register the same name.
  // A name without a dot also collides with any registered port that has the same last part.
  bool PortAdmin::addEntry(Entry entry)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (indexOf(entry.name.c_str()) >= 0)
      {
        RTC_ERROR(("a port named %s is registered already", entry.name.c_str()));
        return false;
      }
    m_ports.push_back(std::move(entry));
    return true;
  }

  // The caller holds m_mutex and passes an index just returned by a search. The entry is copied
  // out before the erase destroys it.
  PortAdmin::Entry PortAdmin::takeEntry(long index)
  {
    Entry entry = m_ports[static_cast<size_t>(index)];
    m_ports.erase(m_ports.begin() + index);
    return entry;
  }

  void PortAdmin::shutDown(Entry& entry)
  {
    // Disconnecting comes before the servant is deactivated, because the notify_disconnect chain
    // calls back into this port. A failure is logged and the shutdown goes on.
    try
      {
        entry.ref->disconnect_all();
      }
    catch (const CORBA::SystemException& e)
      {
        RTC_WARN(("port %s: disconnect_all raised %s", entry.name.c_str(), e._name()));
      }
    if (entry.servant != nullptr)
      {
        // The objects a port offers end with the component: its servants
        // are members of the component, destroyed after this.
        entry.servant->deactivateInterfaces();
        entry.servant->deactivateServant();
      }
  }
} // namespace RTC
