/*
 * Keeps a set of named objects bound in several CORBA naming services while those services come
 * and go. m_names records the bindings that are wanted; a server with a null client is
 * disconnected, and that null is what makes update try it again. Binding and unbinding contact
 * connected servers alone, and a server that update reconnects is then given the recorded names.
 * bindObject, unbindObject, addNameServers and update lock m_mutex, and the helpers that work on a
 * Server rely on that lock being held.
 */
#include "detail/NamingManager.h"

#include <rtm/SystemLogger.h>

#include <coil/stringutil.h>

#include <new>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      std::string serviceLabel(const std::string& address)
      {
        return "corba/" + address;
      }
    } // namespace

    NamingManager::NamingManager(CORBA::ORB_ptr orb, Logger& log) : m_orb(orb), m_log(log) {}

    NamingManager::~NamingManager() = default;

    void NamingManager::addNameServers(const std::string& commaList)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      for (const std::string& address : coil::split(commaList, ",", true))
        {
          // The server is listed before the attempt, so one that cannot be reached now stays in
          // the list for update to retry. Names recorded earlier are not bound here; an update
          // with rebind set does that.
          m_servers.push_back(Server{address, nullptr});
          connect(m_servers.back());
        }
    }

    bool NamingManager::connect(Server& server)
    {
      RTC::Logger& rtclog = m_log;
      std::string reason;
      try
        {
          server.client.reset(new CorbaNaming(m_orb));
          server.client->init(server.address.c_str());
          // A round trip, so that a service that takes connections but
          // never answers shows here, named, and not in the first bind.
          if (!server.client->getRootContext()->_non_existent())
            {
              RTC_INFO_STR("NameServer connection succeeded: " << serviceLabel(server.address));
              return true;
            }
          reason = "no naming context there";
        }
      catch (const std::bad_alloc&)
        {
          reason = "no naming context there";
        }
      catch (const CORBA::Exception& e)
        {
          reason = e._name();
        }
      // Every failure above ends here. A client left in place would make the other methods take
      // the server for connected.
      server.client.reset();
      RTC_WARN_STR("NameServer connection failed: "
                   << serviceLabel(server.address) << ": " << reason
                   << "; registration is retried every naming.update.interval.");
      return false;
    }

    // After this call server.client is null, so the caller must not use it again in the same
    // round.
    void NamingManager::dropToRetry(Server& server, const char* what, const char* reason)
    {
      RTC::Logger& rtclog = m_log;
      RTC_WARN_STR("Naming service " << serviceLabel(server.address) << " lost during " << what
                                     << " (" << reason << "); it will be retried.");
      server.client.reset();
    }

    // The result tells whether the service is still usable, not whether the name was bound: false
    // means that the client has been dropped.
    bool NamingManager::rebindOne(Server& server, const std::string& name, CORBA::Object_ptr obj)
    {
      RTC::Logger& rtclog = m_log;
      try
        {
          server.client->rebindByString(name.c_str(), obj, true);
          return true;
        }
      catch (const CORBA::SystemException& e)
        {
          dropToRetry(server, "bind", e._name());
          return false;
        }
      catch (const CORBA::UserException& e)
        {
          // A name the service rejects (invalid, or a path through an object
          // binding): the service itself is fine.
          RTC_ERROR_STR("Cannot bind \"" << name << "\" on " << serviceLabel(server.address) << ": "
                                         << e._name());
          return true;
        }
    }

    bool NamingManager::rebindAll(Server& server)
    {
      // Stops at the first lost connection, since the next name would be bound through a null
      // client. A rejected name does not stop the loop.
      for (auto& entry : m_names)
        if (!rebindOne(server, entry.first, entry.second.in()))
          return false;
      return true;
    }

    void NamingManager::bindObject(const std::string& name, CORBA::Object_ptr obj)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // The map needs a reference of its own, as obj remains the caller's. The name is recorded
      // even with no server connected, so that update can bind it later, and a repeated name
      // replaces the earlier object.
      m_names[name] = CORBA::Object::_duplicate(obj);
      for (Server& server : m_servers)
        if (server.client)
          rebindOne(server, name, obj);
    }

    bool NamingManager::unbindObject(const std::string& name)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto entry = m_names.find(name);
      if (entry == m_names.end())
        return true;
      // The reference is moved out of the map before the entry is erased, which keeps it usable
      // for the comparison in unbindOwn. Erasing before the servers are contacted keeps a later
      // update from binding the name again, even if unbinding fails.
      const CORBA::Object_var own = entry->second._retn();
      m_names.erase(entry);
      bool unbound = true;
      // The call stands left of the && so that the remaining servers are still tried after one has
      // failed.
      for (Server& server : m_servers)
        if (server.client)
          unbound = unbindOwn(server, name, own.in()) && unbound;
      return unbound;
    }

    bool NamingManager::unbindOwn(Server& server, const std::string& name, CORBA::Object_ptr own)
    {
      RTC::Logger& rtclog = m_log;
      try
        {
          // Another process may have taken the name over since (a second
          // instance of the same name); its binding is not ours to remove.
          CORBA::Object_var bound = server.client->resolve(name.c_str());
          if (!own->_is_equivalent(bound.in()))
            {
              RTC_INFO_STR("\"" << name << "\" on " << serviceLabel(server.address)
                                << " refers to another object now; left bound.");
              return true;
            }
          server.client->unbind(name.c_str());
        }
      catch (const CORBA::SystemException& e)
        {
          dropToRetry(server, "unbind", e._name());
          return false;
        }
      catch (const CORBA::UserException& e)
        {
          // An error about the name, such as one that is not bound, leaves nothing to remove and
          // counts as success.
          RTC_DEBUG_STR("Unbinding \"" << name << "\" on " << serviceLabel(server.address) << ": "
                                       << e._name());
        }
      return true;
    }

    bool NamingManager::unbindAll()
    {
      // The names are copied first because unbindObject erases from m_names and locks m_mutex
      // itself; calling it with the lock held would deadlock.
      std::vector<std::string> names;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& entry : m_names)
          names.push_back(entry.first);
      }
      bool unbound = true;
      for (const std::string& name : names)
        unbound = unbindObject(name) && unbound;
      return unbound;
    }

    void NamingManager::update(bool rebind)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      for (Server& server : m_servers)
        {
          if (!server.client)
            {
              // A newly connected service may know none of the names, so they are all bound
              // whatever rebind says.
              if (connect(server))
                rebindAll(server);
              continue;
            }
          // When rebindAll fails, the client is already null, and the alive check below would
          // dereference it.
          if (rebind && !rebindAll(server))
            continue;
          if (!server.client->isAlive())
            dropToRetry(server, "the alive check", "no answer");
        }
    }
  } // namespace detail
} // namespace RTC
