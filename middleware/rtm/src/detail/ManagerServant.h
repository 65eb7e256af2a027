// The manager's CORBA servant (RTM::Manager): how tools list, create and
// delete components, load and unload modules and shut the manager down.
#ifndef RTM_DETAIL_MANAGERSERVANT_H
#define RTM_DETAIL_MANAGERSERVANT_H

#include <rtm/SystemLogger.h>
#include <rtm/idl/ManagerSkel.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class Manager;

  namespace detail
  {
    class NamingManager;

    class ManagerServant : public virtual POA_RTM::Manager,
                           public virtual PortableServer::RefCountServantBase
    {
    public:
      // References to the manager's registered components, taken while
      // none of them can be destroyed.
      using ComponentReferences = std::function<std::vector<RTC::RTObject_var>()>;

      // `configMutex` guards the manager's configuration against
      // set_configuration; the manager takes it where it reads keys a tool
      // may change.
      ManagerServant(RTC::Manager& manager, std::mutex& configMutex,
                     ComponentReferences components);
      ~ManagerServant() override;
      ManagerServant(const ManagerServant&) = delete;
      ManagerServant& operator=(const ManagerServant&) = delete;

      // A master is activated in omniINSPOA under the object key
      // "manager.name" and bound under every "manager.naming_formats" name
      // (naming may be null). A slave is activated the same way only when
      // the master at "corba.master_manager" answers, and then registers
      // with it. The reference is written to "manager.refstring_path"
      // when that file does not exist yet. False when nothing was
      // activated; the reason is logged.
      bool publish(NamingManager* naming);
      // Leaves the masters and slaves this manager is registered with and
      // removes the reference file it wrote. Remote failures are ignored.
      void withdraw();
      // Deactivates the servant in omniINSPOA; requests still running end
      // first.
      void deactivate();

      // --- RTM::Manager ---
      RTC::ReturnCode_t load_module(const char* pathname, const char* initfunc) override;
      RTC::ReturnCode_t unload_module(const char* pathname) override;
      RTM::ModuleProfileList* get_loadable_modules() override;
      RTM::ModuleProfileList* get_loaded_modules() override;
      RTM::ModuleProfileList* get_factory_profiles() override;
      RTC::RTObject_ptr create_component(const char* module_name) override;
      RTC::ReturnCode_t delete_component(const char* instance_name) override;
      RTC::RTCList* get_components() override;
      RTC::ComponentProfileList* get_component_profiles() override;
      RTM::ManagerProfile* get_profile() override;
      RTM::NVList* get_configuration() override;
      RTC::ReturnCode_t set_configuration(const char* name, const char* value) override;
      CORBA::Boolean is_master() override;
      RTM::ManagerList* get_master_managers() override;
      RTC::ReturnCode_t add_master_manager(RTM::Manager_ptr mgr) override;
      RTC::ReturnCode_t remove_master_manager(RTM::Manager_ptr mgr) override;
      RTM::ManagerList* get_slave_managers() override;
      RTC::ReturnCode_t add_slave_manager(RTM::Manager_ptr mgr) override;
      RTC::ReturnCode_t remove_slave_manager(RTM::Manager_ptr mgr) override;
      RTC::ReturnCode_t fork() override;
      RTC::ReturnCode_t shutdown() override;
      RTC::ReturnCode_t restart() override;
      CORBA::Object_ptr get_service(const char* name) override;

    private:
      using ManagerRefs = std::vector<RTM::Manager_var>;

      bool activate();
      RTM::Manager_ptr findManager(const std::string& address);
      void bindNames(NamingManager& naming);
      void writeReferenceFile();
      bool hasHostOnlyOption(const std::string& arguments);
      RTC::RTObject_ptr createOn(const std::string& address, const std::string& arguments);

      ManagerRefs peers(const ManagerRefs& list);
      static RTM::ManagerList* toManagerList(const ManagerRefs& refs);
      static RTC::ReturnCode_t addPeer(ManagerRefs& list, RTM::Manager_ptr mgr);
      static RTC::ReturnCode_t removePeer(ManagerRefs& list, RTM::Manager_ptr mgr);
      bool isListed(const ManagerRefs& list, RTM::Manager_ptr mgr);
      static std::string probe(RTM::Manager_ptr mgr);
      void dropSlave(RTM::Manager_ptr slave);
      template <class List, class Call>
      void appendFromSlaves(List& list, const char* operation, Call call);

      RTC::Manager& m_manager;
      std::mutex& m_configMutex;
      ComponentReferences m_components;
      std::string m_objectKey;
      Logger rtclog;
      PortableServer::POA_var m_insPoa;
      RTM::Manager_var m_self; // nil until activated
      bool m_master = false;
      std::string m_referenceFile; // the file this process wrote, if any

      // Guards m_masters and m_slaves; a leaf lock, never held during a
      // remote call.
      std::mutex m_peersMutex;
      ManagerRefs m_masters;
      ManagerRefs m_slaves;
      std::atomic<int> m_listingsAskingSlaves{0};
    };
  } // namespace detail
} // namespace RTC

#endif
