// The manager's registrations with the naming services of
// "corba.nameservers": one client per service, remembered names, and the
// periodic maintenance that reconnects lost services.
#ifndef RTM_DETAIL_NAMINGMANAGER_H
#define RTM_DETAIL_NAMINGMANAGER_H

#include <rtm/CorbaNaming.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class Logger;

  namespace detail
  {
    class NamingManager
    {
    public:
      // The ORB is borrowed and must outlive this object.
      NamingManager(CORBA::ORB_ptr orb, Logger& log);
      ~NamingManager();
      NamingManager(const NamingManager&) = delete;
      NamingManager& operator=(const NamingManager&) = delete;

      // One client per "host[:port]" entry; a service that cannot be reached
      // or does not answer within namingCallTimeoutMs is logged at WARN with
      // the exception's name and becomes a retry slot that update()
      // reconnects.
      void addNameServers(const std::string& commaList);

      // Remembers the name and rebinds it (creating missing contexts) on
      // every connected service. A service that fails becomes a retry slot.
      void bindObject(const std::string& name, CORBA::Object_ptr obj);
      // Forgets the name and unbinds it from every connected service where
      // it still refers to the object bound under it here (a name another
      // object has taken over since stays); the contexts above it stay.
      // False when a service failed to answer (the name may remain there).
      bool unbindObject(const std::string& name);
      // Unbinds and forgets every remembered name; false as above.
      bool unbindAll();

      // Retry slots: connect again and bind every remembered name. Connected
      // services: rebind everything when `rebind`, then check that the
      // service still exists (a dead one becomes a retry slot).
      void update(bool rebind);

    private:
      struct Server
      {
        std::string address;
        std::unique_ptr<CorbaNaming> client; // null: a retry slot
      };

      bool connect(Server& server);
      bool rebindAll(Server& server);
      bool rebindOne(Server& server, const std::string& name, CORBA::Object_ptr obj);
      // False when the service failed to answer.
      bool unbindOwn(Server& server, const std::string& name, CORBA::Object_ptr own);
      void dropToRetry(Server& server, const char* what, const char* reason);

      CORBA::ORB_ptr m_orb;
      Logger& m_log;
      // Guards m_servers and m_names. Held across the remote naming calls
      // so registrations reach every service in one order; a leaf lock.
      std::mutex m_mutex;
      std::vector<Server> m_servers;
      std::map<std::string, CORBA::Object_var> m_names;
    };
  } // namespace detail
} // namespace RTC

#endif
