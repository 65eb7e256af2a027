/*
 * Puts a manager on the CORBA network, so that other processes can load modules, create, delete
 * and list components, and read or change its configuration. publish() starts it: a manager that
 * is not a master first finds its master, then the servant is activated and registered there.
 * withdraw() signs off from the peers, and deactivate() takes the object out of its adapter.
 * Requests are largely passed on to RTC::Manager, some after checks on what a remote caller may
 * set. Component listings also ask the slaves, in parallel threads. The master and slave lists are
 * shared under m_peersMutex, which is released before a peer is called.
 */
#include "detail/ManagerServant.h"

#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/RTObject.h>

#include "detail/ComponentArguments.h"
#include "detail/HostOnlyKeys.h"
#include "detail/KeyLevels.h"
#include "detail/ModulePaths.h"
#include "detail/NameFormat.h"
#include "detail/NamingManager.h"

#include <coil/stringutil.h>

#include <omniORB4/omniORB.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Calls to other managers (the master at start-up, slaves asked for
      // their components, a manager a creation is forwarded to) give up
      // after this long, so one that does not answer holds nothing up.
      const CORBA::ULong peerCallTimeoutMs = 3000;

      // Every slave is asked in a thread of its own, so the slave list and
      // the listings that ask it at once are bounded: together at most
      // maxSlaves x maxListingsAskingSlaves threads. A listing beyond the
      // latter (also one that a cycle of masters and slaves brings back)
      // answers with the local components only.
      const std::size_t maxSlaves = 32;
      // With the 32 slaves allowed above, that makes 256 threads at the most.
      const int maxListingsAskingSlaves = 8;

      // Runs task(0) ... task(count - 1) at once, one thread each, and
      // returns when all have ended; a task whose thread cannot be started
      // runs in the calling thread.
      template <class Task>
      void runAtOnce(std::size_t count, const Task& task)
      {
        std::vector<std::thread> threads;
        // Reserved up front so that emplace_back does not have to reallocate; an allocation
        // failure in the loop, with threads still unjoined, would end the process.
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
          {
            try
              {
                // The thread gets a copy of the task. What the task captures by reference stays
                // valid because of the join below, which runs before the caller's variables can go
                // out of scope.
                threads.emplace_back(task, i);
              }
            catch (const std::system_error&)
              {
                task(i);
              }
          }
        for (std::thread& thread : threads)
          thread.join();
      }

      // The "manager=HOST:PORT" setting of create_component's argument.
      const char* const forwardKey = "manager";

      // Text that is neither YES nor NO gives the default.
      bool isYes(const std::string& value, bool defaultValue)
      {
        return coil::toBool(value, "YES", "NO", defaultValue);
      }

      // The _var owns the list until _retn() hands it to the caller, so an exception on the way
      // does not leak it.
      RTM::ModuleProfileList* toModuleProfiles(const std::vector<coil::Properties>& profiles)
      {
        RTM::ModuleProfileList_var list = new RTM::ModuleProfileList();
        list->length(static_cast<CORBA::ULong>(profiles.size()));
        for (CORBA::ULong i = 0; i < list->length(); ++i)
          NVUtil::copyFromProperties(list[i].properties, profiles[i]);
        return list._retn();
      }

      // The argument with its "manager=HOST:PORT" pair taken out, and that
      // address; the pair may follow "?" or "&".
      struct ForwardedArguments
      {
        std::string arguments;
        std::string address; // empty: create here
      };

      // "Comp?manager=host:2810&rate=5" gives the address host:2810 and the arguments
      // "Comp?rate=5". If the address was the sole option, the question mark goes too. Of several
      // such pairs the last one counts, and none of them stays in the arguments, so the receiving
      // manager creates the component itself instead of passing the request on.
      ForwardedArguments splitForwardAddress(const std::string& text)
      {
        ForwardedArguments result{text, ""};
        const std::string::size_type question = text.find('?');
        if (question == std::string::npos)
          return result;
        std::string kept;
        for (const std::string& pair : coil::split(text.substr(question + 1), "&", false))
          {
            const std::vector<std::string> parts = coil::split(pair, "=", false);
            // A pair that does not split into exactly two parts is kept as an ordinary option.
            if (parts.size() == 2 && parts[0] == forwardKey)
              {
                result.address = parts[1];
                continue;
              }
            kept += (kept.empty() ? "" : "&") + pair;
          }
        result.arguments = text.substr(0, question) + (kept.empty() ? "" : "?" + kept);
        return result;
      }

      // "HOST:PORT" with a host and a decimal port from 1 to 65535.
      bool isManagerAddress(const std::string& address)
      {
        // A second colon is refused, which also rules out IPv6 addresses written with colons.
        const std::string::size_type colon = address.find(':');
        if (colon == std::string::npos || colon == 0 ||
            address.find(':', colon + 1) != std::string::npos)
          return false;
        const std::string port = address.substr(colon + 1);
        // At most five digits, so stol below can neither overflow nor throw; 99999 gets this far
        // and is then refused by the range.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
          return false;
        const long value = std::stol(port);
        return value >= 1 && value <= 65535;
      }
    } // namespace

    ManagerServant::ManagerServant(RTC::Manager& manager, std::mutex& configMutex,
                                   ComponentReferences components)
      : m_manager(manager), m_configMutex(configMutex), m_components(std::move(components)),
        rtclog("ManagerServant")
    {
    }

    ManagerServant::~ManagerServant() = default;

    // --- publishing --------------------------------------------------------

    bool ManagerServant::publish(NamingManager* naming)
    {
      coil::Properties& config = m_manager.getConfig();
      m_master = isYes(config.getProperty("manager.is_master"), false);
      RTM::Manager_var master;
      if (!m_master)
        {
          const std::string address = config.getProperty("corba.master_manager");
          // Looked for before activation, so that a would-be slave without a master leaves no
          // active object behind.
          master = findManager(address);
          if (CORBA::is_nil(master))
            {
              RTC_INFO_STR("No master manager answers at "
                           << address << "; this manager is not reachable over CORBA.");
              return false;
            }
        }
      if (!activate())
        return false;
      // The servant has to be active by now: a master running this code calls back through m_self,
      // in probe(), before it accepts the slave.
      if (!CORBA::is_nil(master))
        {
          try
            {
              // The master is noted on this side only if it accepted, so that both lists agree.
              if (master->add_slave_manager(m_self) == RTC::RTC_OK)
                add_master_manager(master);
              RTC_INFO_STR("Registered as a slave of the master manager at "
                           << config.getProperty("corba.master_manager") << ".");
            }
          catch (const CORBA::SystemException& e)
            {
              RTC_WARN_STR("The master manager refused add_slave_manager: " << e._name());
            }
        }
      if (m_master && naming != nullptr)
        bindNames(*naming);
      writeReferenceFile();
      return true;
    }

    // Objects in omniORB's omniINSPOA are reachable by their plain object id, so the manager.name
    // used here is what findManager in another process puts after the slash of its corbaloc URL.
    // Both sides must use the same manager.name for a slave to find its master.
    bool ManagerServant::activate()
    {
      const std::string key = m_manager.getConfig().getProperty("manager.name");
      // Kept for deactivate(), which must use the same key even if manager.name has a different
      // value by then.
      m_objectKey = key;
      try
        {
          CORBA::Object_var obj = m_manager.getORB()->resolve_initial_references("omniINSPOA");
          m_insPoa = PortableServer::POA::_narrow(obj);
          PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(key.c_str());
          m_insPoa->activate_object_with_id(id, this);
          // Known before requests are dispatched: add_slave_manager
          // compares with it.
          CORBA::Object_var ref = m_insPoa->id_to_reference(id);
          m_self = RTM::Manager::_narrow(ref);
          PortableServer::POAManager_var insManager = m_insPoa->the_POAManager();
          insManager->activate();
        }
      catch (const CORBA::Exception& e)
        {
          RTC_ERROR_STR("The manager servant could not be activated under the object key \""
                        << key << "\": " << e._name());
          // Activation may have failed after m_self was set; nil makes deactivate() and the self
          // check in add_slave_manager treat the servant as absent.
          m_self = RTM::Manager::_nil();
          return false;
        }
      RTC_INFO_STR("Manager servant activated under the object key \""
                   << key << "\" (" << (m_master ? "master" : "slave") << ").");
      return true;
    }

    // corbaloc::ADDRESS/<manager.name>, if a manager answers there.
    RTM::Manager_ptr ManagerServant::findManager(const std::string& address)
    {
      const std::string url =
        "corbaloc::" + address + "/" + m_manager.getConfig().getProperty("manager.name");
      try
        {
          CORBA::Object_var obj = m_manager.getORB()->string_to_object(url.c_str());
          // Set before the narrow, because _narrow may itself make a remote call to ask for the
          // type. The reference it returns may be a separate one and gets its own limit.
          omniORB::setClientCallTimeout(obj, peerCallTimeoutMs);
          RTM::Manager_var found = RTM::Manager::_narrow(obj);
          if (!CORBA::is_nil(found))
            omniORB::setClientCallTimeout(found, peerCallTimeoutMs);
          return found._retn();
        }
      catch (const CORBA::Exception& e)
        {
          // An address that makes no valid URL raises a CORBA exception too, and so also ends as
          // nil.
          RTC_DEBUG_STR("No manager at " << url << ": " << e._name());
          return RTM::Manager::_nil();
        }
    }

    // Each "manager.naming_formats" entry, formatted against the manager.*
    // keys (%n instance_name, %h the host name).
    void ManagerServant::bindNames(NamingManager& naming)
    {
      const coil::Properties& config = m_manager.getConfig();
      const coil::Properties* managerKeys = config.findNode("manager");
      // Stands in when there is no manager node, so that formatName has an object to refer to.
      const coil::Properties empty;
      for (const std::string& format : coil::split(
             normalizeNameFormats(config.getProperty("manager.naming_formats")), ",", true))
        {
          // With the default %h.host_cxt/%n.mgr, host robot1 and instance name manager, this gives
          // robot1.host_cxt/manager.mgr.
          const std::string name = formatName(format, managerKeys ? *managerKeys : empty, config);
          naming.bindObject(name, m_self);
          RTC_INFO_STR("Manager bound in the naming service as " << name);
        }
    }

    // Written only when the file does not exist: a file already there is
    // left as it is, and no link is followed.
    void ManagerServant::writeReferenceFile()
    {
      const std::string path = m_manager.getConfig().getProperty("manager.refstring_path");
      if (path.empty())
        return;
      const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0)
        {
          RTC_DEBUG_STR("Manager reference not written to " << path << ": "
                                                            << std::strerror(errno));
          return;
        }
      CORBA::String_var ior = m_manager.getORB()->object_to_string(m_self);
      const std::string text = std::string(ior.in()) + "\n";
      // A short write counts as a failure and the partial file is removed below, so that no
      // cut-off reference is left for readers.
      const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      // Remembered only for a file this process created; withdraw() deletes by this name and so
      // leaves alone a file that was found in place.
      if (written)
        m_referenceFile = path;
      else
        ::unlink(path.c_str());
    }

    // Both lists are emptied under the lock and the peers are told afterwards. Holding the mutex
    // during the calls would block requests that need it for up to 3 seconds per silent peer, and
    // could leave two managers that sign off from each other at the same time waiting on each
    // other.
    void ManagerServant::withdraw()
    {
      ManagerRefs masters;
      ManagerRefs slaves;
      {
        std::lock_guard<std::mutex> guard(m_peersMutex);
        masters.swap(m_masters);
        slaves.swap(m_slaves);
      }
      for (RTM::Manager_var& master : masters)
        {
          // A peer that is gone cannot be told; the failure is ignored so that the remaining ones
          // still are.
          try
            {
              master->remove_slave_manager(m_self);
            }
          catch (const CORBA::SystemException&)
            {
            }
        }
      for (RTM::Manager_var& slave : slaves)
        {
          try
            {
              slave->remove_master_manager(m_self);
            }
          catch (const CORBA::SystemException&)
            {
            }
        }
      if (!m_referenceFile.empty())
        ::unlink(m_referenceFile.c_str());
      m_referenceFile.clear();
    }

    void ManagerServant::deactivate()
    {
      // Nil when activate() was not reached or failed, so calling this without a successful
      // publish() does nothing.
      if (CORBA::is_nil(m_self))
        return;
      try
        {
          PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(m_objectKey.c_str());
          m_insPoa->deactivate_object(id);
        }
      catch (const CORBA::Exception& e)
        {
          RTC_WARN_STR("Manager servant deactivation failed: " << e._name());
        }
    }

    // --- modules -----------------------------------------------------------

    RTC::ReturnCode_t ManagerServant::load_module(const char* pathname, const char* initfunc)
    {
      RTC_TRACE_STR("load_module(" << pathname << ", " << initfunc << ")");
      // A name from a remote caller has to pass this extra test, which Manager::load itself does
      // not make.
      const std::string refusal = remoteModuleNameRefusal(pathname);
      if (!refusal.empty())
        {
          RTC_WARN_STR("load_module(\"" << pathname << "\") refused: " << refusal << ".");
          return RTC::BAD_PARAMETER;
        }
      return m_manager.load(pathname, initfunc);
    }

    RTC::ReturnCode_t ManagerServant::unload_module(const char* pathname)
    {
      RTC_TRACE_STR("unload_module(" << pathname << ")");
      return m_manager.unload(pathname);
    }

    RTM::ModuleProfileList* ManagerServant::get_loadable_modules()
    {
      return toModuleProfiles(m_manager.getLoadableModules());
    }

    RTM::ModuleProfileList* ManagerServant::get_loaded_modules()
    {
      return toModuleProfiles(m_manager.getLoadedModules());
    }

    RTM::ModuleProfileList* ManagerServant::get_factory_profiles()
    {
      return toModuleProfiles(m_manager.getFactoryProfiles());
    }

    // --- components --------------------------------------------------------

    RTC::RTObject_ptr ManagerServant::create_component(const char* module_name)
    {
      RTC_TRACE_STR("create_component(" << module_name << ")");
      // The address is split off first, so the option check below also covers requests that are to
      // be forwarded: a refused option does not reach the other manager from here.
      const ForwardedArguments args = splitForwardAddress(module_name);
      if (hasHostOnlyOption(args.arguments))
        return RTC::RTObject::_nil();
      if (!args.address.empty())
        return createOn(args.address, args.arguments);
      RTObject_impl* comp = m_manager.createComponent(args.arguments.c_str());
      if (comp == nullptr)
        return RTC::RTObject::_nil();
      // The ORB releases the returned reference once the reply is sent, so it is given a count of
      // its own.
      return RTC::RTObject::_duplicate(comp->getObjRef());
    }

    // An option naming a file to read into the component, or a value naming
    // an environment variable of the host, is the host's own configuration's
    // to give.
    bool ManagerServant::hasHostOnlyOption(const std::string& arguments)
    {
      const ComponentArguments parsed = parseComponentArguments(arguments);
      // Stops at the first offending option, so the log names that one only; for each option the
      // key is judged before its value.
      for (const std::string& key : parsed.settings.propertyNames())
        if (const char* controls = hostOnlyKey(key, KeySource::CreationOption))
          {
            RTC_WARN_STR("create_component(\"" << arguments << "\") refused: the option \"" << key
                                               << "\" sets " << controls
                                               << ", which only the host's own configuration "
                                                  "may do.");
            return true;
          }
        else if (namesEnvironmentVariable(parsed.settings.getProperty(key)))
          {
            RTC_WARN_STR("create_component(\""
                         << arguments << "\") refused: the option \"" << key
                         << "\" names an environment variable of the host, "
                            "which only the host's own configuration may do.");
            return true;
          }
      return false;
    }

    // A manager that does not answer at the address is not started: a
    // remote caller does not get to run programs here.
    RTC::RTObject_ptr ManagerServant::createOn(const std::string& address,
                                               const std::string& arguments)
    {
      if (!isManagerAddress(address))
        {
          RTC_ERROR_STR("create_component: \"" << address
                                               << "\" is no manager address (HOST:PORT).");
          return RTC::RTObject::_nil();
        }
      // The reference comes with the call limit set by findManager, so the creation below also
      // gives up after 3 seconds. The other manager may still finish it, so a nil answer does not
      // prove that no component was made.
      RTM::Manager_var other = findManager(address);
      if (CORBA::is_nil(other))
        {
          RTC_ERROR_STR("create_component: no manager answers at " << address << ".");
          return RTC::RTObject::_nil();
        }
      try
        {
          return other->create_component(arguments.c_str());
        }
      catch (const CORBA::SystemException& e)
        {
          RTC_ERROR_STR("create_component on the manager at " << address
                                                              << " failed: " << e._name());
          return RTC::RTObject::_nil();
        }
    }

    // An unknown name is refused, not reported as deleted. A known one is
    // finalised (its contexts stopped) before it is destroyed.
    RTC::ReturnCode_t ManagerServant::delete_component(const char* instance_name)
    {
      RTC_TRACE_STR("delete_component(" << instance_name << ")");
      if (m_manager.getComponent(instance_name) == nullptr)
        {
          RTC_WARN_STR("delete_component: no component \"" << instance_name << "\".");
          return RTC::BAD_PARAMETER;
        }
      m_manager.deleteComponent(instance_name);
      return RTC::RTC_OK;
    }

    // Appends what the slaves answer to `call` to `list`, in slave order.
    // All are asked at once, each call bounded by peerCallTimeoutMs, so the
    // listing waits that long at most however many do not answer; a slave
    // whose call fails is dropped from the slave list.
    template <class List, class Call>
    void ManagerServant::appendFromSlaves(List& list, const char* operation, Call call)
    {
      // Works on a copy, so slaves can come and go during the calls; the copied references stay
      // usable.
      const ManagerRefs slaves = peers(m_slaves);
      if (slaves.empty())
        return;
      // Counted up before the comparison: the ninth listing at once makes it 9, is over the limit
      // of 8, and takes itself off again.
      if (++m_listingsAskingSlaves > maxListingsAskingSlaves)
        {
          --m_listingsAskingSlaves;
          RTC_WARN_STR(operation << ": " << maxListingsAskingSlaves
                                 << " listings already ask the slave managers; this one "
                                    "answers with the local components only.");
          return;
        }
      // One slot per slave: each task writes to its own index only, so the threads need no lock,
      // and the results are read after the join.
      std::vector<typename List::_var_type> answers(slaves.size());
      std::vector<std::string> failures(slaves.size());
      runAtOnce(slaves.size(), [&](std::size_t i) {
        // The exception has to be caught in here, since one that leaves a thread's function ends
        // the process. Its name is kept as text for the calling thread.
        try
          {
            answers[i] = call(slaves[i].in());
          }
        catch (const CORBA::Exception& e)
          {
            failures[i] = e._name();
          }
      });
      --m_listingsAskingSlaves;

      for (std::size_t s = 0; s < slaves.size(); ++s)
        {
          if (!failures[s].empty())
            {
              RTC_WARN_STR("A slave manager failed " << operation << " (" << failures[s]
                                                     << "); dropped.");
              // Takes m_peersMutex, which is free at this point because peers() released it. If
              // another listing dropped the same slave first, this does nothing.
              dropSlave(slaves[s]);
              continue;
            }
          for (CORBA::ULong j = 0; j < answers[s]->length(); ++j)
            {
              const CORBA::ULong i = list.length();
              list.length(i + 1);
              list[i] = answers[s][j];
            }
        }
    }

    RTC::RTCList* ManagerServant::get_components()
    {
      const std::vector<RTC::RTObject_var> local = m_components();
      RTC::RTCList_var list = new RTC::RTCList();
      list->length(static_cast<CORBA::ULong>(local.size()));
      // Assigning a _ptr to a sequence element hands over ownership, so each one needs a
      // duplicate; `local` releases its own references at the end.
      for (CORBA::ULong i = 0; i < list->length(); ++i)
        list[i] = RTC::RTObject::_duplicate(local[i]);
      appendFromSlaves(list.inout(), "get_components",
                       [](RTM::Manager_ptr slave) { return slave->get_components(); });
      return list._retn();
    }

    // Asked through their references, so a component deleted meanwhile
    // answers that it is gone instead of being touched.
    RTC::ComponentProfileList* ManagerServant::get_component_profiles()
    {
      RTC::ComponentProfileList_var list = new RTC::ComponentProfileList();
      for (const RTC::RTObject_var& comp : m_components())
        {
          try
            {
              RTC::ComponentProfile_var profile = comp->get_component_profile();
              // Grown only after the profile has arrived, so a component that fails leaves no
              // empty entry.
              const CORBA::ULong i = list->length();
              list->length(i + 1);
              list[i] = profile.in();
            }
          catch (const CORBA::SystemException& e)
            {
              RTC_DEBUG_STR("A component went while its profile was asked for: " << e._name());
            }
        }
      appendFromSlaves(list.inout(), "get_component_profiles",
                       [](RTM::Manager_ptr slave) { return slave->get_component_profiles(); });
      return list._retn();
    }

    // --- configuration -----------------------------------------------------

    RTM::ManagerProfile* ManagerServant::get_profile()
    {
      RTM::ManagerProfile_var profile = new RTM::ManagerProfile();
      // set_configuration writes under the same mutex, so the copy cannot catch one of its changes
      // half made.
      std::lock_guard<std::mutex> guard(m_configMutex);
      const coil::Properties* managerKeys = m_manager.getConfig().findNode("manager");
      if (managerKeys != nullptr)
        NVUtil::copyFromProperties(profile->properties, *managerKeys);
      return profile._retn();
    }

    RTM::NVList* ManagerServant::get_configuration()
    {
      RTM::NVList_var nv = new RTM::NVList();
      std::lock_guard<std::mutex> guard(m_configMutex);
      NVUtil::copyFromProperties(nv.inout(), m_manager.getConfig());
      return nv._retn();
    }

    // Later readers see the value (new components, listings); what was set
    // up at start (endpoints, name servers, logger) stays. Keys that name
    // programs, files, addresses or code are the host's own.
    RTC::ReturnCode_t ManagerServant::set_configuration(const char* name, const char* value)
    {
      RTC_TRACE_STR("set_configuration(" << name << ", " << value << ")");
      if (*name == '\0')
        return RTC::BAD_PARAMETER;
      if (!withinKeyLevels(name))
        {
          RTC_WARN_STR("set_configuration: the key " << tooDeepKeySummary(name) << " is refused.");
          return RTC::BAD_PARAMETER;
        }
      if (const char* controls = hostOnlyKey(name, KeySource::Configuration))
        {
          RTC_WARN_STR("set_configuration of \"" << name << "\" refused: the key sets " << controls
                                                 << ", which only the host's own configuration "
                                                    "may do.");
          return RTC::BAD_PARAMETER;
        }
      if (namesEnvironmentVariable(value))
        {
          RTC_WARN_STR("set_configuration of \"" << name
                                                 << "\" refused: its value names an "
                                                    "environment variable of the host, which only "
                                                    "the host's own configuration may do.");
          return RTC::BAD_PARAMETER;
        }
      // Taken only after the checks, which work on the arguments alone; a refused call changes
      // nothing.
      std::lock_guard<std::mutex> guard(m_configMutex);
      m_manager.getConfig().setProperty(name, value);
      return RTC::RTC_OK;
    }

    CORBA::Boolean ManagerServant::is_master()
    {
      return m_master;
    }

    // --- masters and slaves ------------------------------------------------

    ManagerServant::ManagerRefs ManagerServant::peers(const ManagerRefs& list)
    {
      // The parameter is a reference to the member, so the copying happens under this lock.
      // Copying a _var duplicates its reference, which keeps the copied entries valid after they
      // are erased from the list.
      std::lock_guard<std::mutex> guard(m_peersMutex);
      return list;
    }

    // The caller must hold m_peersMutex; it is not recursive, so locking it here again would hang.
    // A nil or already listed reference gives BAD_PARAMETER.
    RTC::ReturnCode_t ManagerServant::addPeer(ManagerRefs& list, RTM::Manager_ptr mgr)
    {
      if (CORBA::is_nil(mgr))
        return RTC::BAD_PARAMETER;
      for (const RTM::Manager_var& known : list)
        if (known->_is_equivalent(mgr))
          return RTC::BAD_PARAMETER;
      RTM::Manager_var added = RTM::Manager::_duplicate(mgr);
      // From here on a call through the stored entry gives up after 3 seconds, which
      // appendFromSlaves and withdraw() depend on.
      omniORB::setClientCallTimeout(added, peerCallTimeoutMs);
      list.push_back(added);
      return RTC::RTC_OK;
    }

    // Takes the mutex itself, unlike addPeer and removePeer, and so must not be called with it
    // held.
    bool ManagerServant::isListed(const ManagerRefs& list, RTM::Manager_ptr mgr)
    {
      std::lock_guard<std::mutex> guard(m_peersMutex);
      for (const RTM::Manager_var& known : list)
        if (known->_is_equivalent(mgr))
          return true;
      return false;
    }

    // Empty when the manager answers _non_existent (with "no") within
    // peerCallTimeoutMs, else what went wrong.
    std::string ManagerServant::probe(RTM::Manager_ptr mgr)
    {
      RTM::Manager_var bounded = RTM::Manager::_duplicate(mgr);
      omniORB::setClientCallTimeout(bounded, peerCallTimeoutMs);
      try
        {
          // A peer that answers "yes, gone" is given the same kind of text as one whose call
          // raises an exception, so the caller has one form of failure to handle.
          return bounded->_non_existent() ? "OBJECT_NOT_EXIST" : "";
        }
      catch (const CORBA::Exception& e)
        {
          return e._name();
        }
    }

    // The caller must hold m_peersMutex here too. One entry at most is erased, which is enough
    // because addPeer lets no equivalent twin in. BAD_PARAMETER means nil or not listed.
    RTC::ReturnCode_t ManagerServant::removePeer(ManagerRefs& list, RTM::Manager_ptr mgr)
    {
      if (CORBA::is_nil(mgr))
        return RTC::BAD_PARAMETER;
      for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->_is_equivalent(mgr))
          {
            list.erase(it);
            return RTC::RTC_OK;
          }
      return RTC::BAD_PARAMETER;
    }

    void ManagerServant::dropSlave(RTM::Manager_ptr slave)
    {
      std::lock_guard<std::mutex> guard(m_peersMutex);
      removePeer(m_slaves, slave);
    }

    RTM::ManagerList* ManagerServant::toManagerList(const ManagerRefs& refs)
    {
      RTM::ManagerList_var list = new RTM::ManagerList();
      list->length(static_cast<CORBA::ULong>(refs.size()));
      for (CORBA::ULong i = 0; i < list->length(); ++i)
        list[i] = RTM::Manager::_duplicate(refs[i]);
      return list._retn();
    }

    RTM::ManagerList* ManagerServant::get_master_managers()
    {
      return toManagerList(peers(m_masters));
    }

    RTC::ReturnCode_t ManagerServant::add_master_manager(RTM::Manager_ptr mgr)
    {
      std::lock_guard<std::mutex> guard(m_peersMutex);
      return addPeer(m_masters, mgr);
    }

    RTC::ReturnCode_t ManagerServant::remove_master_manager(RTM::Manager_ptr mgr)
    {
      std::lock_guard<std::mutex> guard(m_peersMutex);
      return removePeer(m_masters, mgr);
    }

    RTM::ManagerList* ManagerServant::get_slave_managers()
    {
      return toManagerList(peers(m_slaves));
    }

    // A slave is taken only once it answers a bounded call (also one that
    // was dropped for not answering), so a reference that accepts
    // connections and never answers never joins the listings.
    RTC::ReturnCode_t ManagerServant::add_slave_manager(RTM::Manager_ptr mgr)
    {
      if (CORBA::is_nil(mgr))
        return RTC::BAD_PARAMETER;
      // m_self is nil until activate() has set it, hence the test before the comparison. A manager
      // listed as its own slave would ask itself again in its listings.
      if (!CORBA::is_nil(m_self) && m_self->_is_equivalent(mgr))
        {
          RTC_WARN(("add_slave_manager: a manager cannot be its own slave."));
          return RTC::BAD_PARAMETER;
        }
      // Saves a known slave the probe. It is not the deciding test, since the lock is released
      // again; addPeer repeats it below.
      if (isListed(m_slaves, mgr))
        return RTC::BAD_PARAMETER;
      // Runs without m_peersMutex, because it can take up to 3 seconds and other requests need the
      // lists meanwhile.
      const std::string failure = probe(mgr);
      if (!failure.empty())
        {
          RTC_WARN_STR("add_slave_manager: the manager does not answer (" << failure
                                                                          << "); not added.");
          return RTC::PRECONDITION_NOT_MET;
        }
      // The size test and the insertion share one lock, so two calls at once cannot take the list
      // past 32: with 31 entries the first fills it and the second is refused.
      std::lock_guard<std::mutex> guard(m_peersMutex);
      if (m_slaves.size() >= maxSlaves)
        {
          RTC_WARN_STR("add_slave_manager: already " << maxSlaves << " slave managers; not added.");
          return RTC::OUT_OF_RESOURCES;
        }
      return addPeer(m_slaves, mgr);
    }

    RTC::ReturnCode_t ManagerServant::remove_slave_manager(RTM::Manager_ptr mgr)
    {
      std::lock_guard<std::mutex> guard(m_peersMutex);
      return removePeer(m_slaves, mgr);
    }

    // --- process -------------------------------------------------------------

    RTC::ReturnCode_t ManagerServant::fork()
    {
      return RTC::RTC_OK;
    }

    // Answers at once; the shut-down runs in a thread of the manager.
    RTC::ReturnCode_t ManagerServant::shutdown()
    {
      RTC_INFO(("Shut-down requested through the manager servant."));
      m_manager.terminate();
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t ManagerServant::restart()
    {
      return RTC::RTC_OK;
    }

    CORBA::Object_ptr ManagerServant::get_service(const char*)
    {
      return CORBA::Object::_nil();
    }
  } // namespace detail
} // namespace RTC
