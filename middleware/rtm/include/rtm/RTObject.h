// The component base: the servant of OpenRTM::DataFlowComponent (all of
// RTC::RTObject, RTC::DataFlowComponentAction and SDOPackage::SDO) with the
// onXxx callbacks that concrete components override.
#ifndef RTM_RTOBJECT_H
#define RTM_RTOBJECT_H

#include <rtm/ConfigAdmin.h>
#include <rtm/RTC.h>
#include <rtm/SystemLogger.h>

#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Handles below this value are contexts the component owns; from it on,
// contexts it participates in.
#define ECOTHER_OFFSET 1000

namespace SDOPackage
{
  class Configuration_impl;
}

namespace RTC
{
  class Manager;
  class ExecutionContextBase;
  class PortAdmin;
  class PortBase;
  class InPortBase;
  class OutPortBase;

  typedef ExecutionContextHandle_t UniqueId;

  // Life cycle: constructed (activated in the POA, "created"); initialize()
  // creates and starts the owned context and calls onInitialize; exit()
  // detaches from every context, finalizes (onFinalize, ports, owned
  // contexts), deactivates the servant and tells the manager, which deletes
  // the object later through its factory.
  //
  // Threads: the CORBA operations run on ORB threads and on the threads of
  // the contexts the component belongs to. The on_xxx operations take no
  // lock of this class; the context lists and the property tree each have
  // a short-held lock, never held while another object is called.
  class RTObject_impl : public virtual POA_OpenRTM::DataFlowComponent,
                        public virtual PortableServer::RefCountServantBase
  {
  public:
    explicit RTObject_impl(Manager* manager);
    // Without a manager: no owned context can be created and nobody is told
    // of the finalization.
    RTObject_impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~RTObject_impl() override;

    RTObject_impl(const RTObject_impl&) = delete;
    RTObject_impl& operator=(const RTObject_impl&) = delete;

  protected:
    // Callbacks for concrete components. The base versions log and return
    // RTC_OK. Any exception they throw is turned into RTC_ERROR.
    virtual ReturnCode_t onInitialize();
    virtual ReturnCode_t onFinalize();
    virtual ReturnCode_t onStartup(UniqueId exec_handle);
    virtual ReturnCode_t onShutdown(UniqueId exec_handle);
    virtual ReturnCode_t onActivated(UniqueId exec_handle);
    virtual ReturnCode_t onDeactivated(UniqueId exec_handle);
    virtual ReturnCode_t onExecute(UniqueId exec_handle);
    virtual ReturnCode_t onAborting(UniqueId exec_handle);
    virtual ReturnCode_t onError(UniqueId exec_handle);
    virtual ReturnCode_t onReset(UniqueId exec_handle);
    virtual ReturnCode_t onStateUpdate(UniqueId exec_handle);
    virtual ReturnCode_t onRateChanged(UniqueId exec_handle);

  public:
    // RTC::LightweightRTObject
    ReturnCode_t initialize() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t finalize() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t exit() RTM_THROWS(CORBA::SystemException) override;
    CORBA::Boolean is_alive(ExecutionContext_ptr exec_context)
      RTM_THROWS(CORBA::SystemException) override;
    ExecutionContext_ptr get_context(UniqueId exec_handle)
      RTM_THROWS(CORBA::SystemException) override;
    ExecutionContextList* get_owned_contexts() RTM_THROWS(CORBA::SystemException) override;
    ExecutionContextList* get_participating_contexts() RTM_THROWS(CORBA::SystemException) override;
    ExecutionContextHandle_t get_context_handle(ExecutionContext_ptr cxt)
      RTM_THROWS(CORBA::SystemException) override;
    UniqueId attach_context(ExecutionContext_ptr exec_context)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t detach_context(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;

    // RTC::RTObject
    ComponentProfile* get_component_profile() RTM_THROWS(CORBA::SystemException) override;
    PortServiceList* get_ports() RTM_THROWS(CORBA::SystemException) override;

    // RTC::ComponentAction
    ReturnCode_t on_initialize() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_finalize() RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_startup(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_shutdown(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_activated(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_deactivated(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_aborting(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_error(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_reset(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;

    // RTC::DataFlowComponentAction
    ReturnCode_t on_execute(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_state_update(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t on_rate_changed(UniqueId exec_handle) RTM_THROWS(CORBA::SystemException) override;

    // SDOPackage::SDOSystemElement and SDOPackage::SDO
    SDOPackage::OrganizationList* get_owned_organizations()
      RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    char* get_sdo_id() RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                                  SDOPackage::InternalError) override;
    char* get_sdo_type() RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                                    SDOPackage::InternalError) override;
    SDOPackage::DeviceProfile* get_device_profile()
      RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    SDOPackage::ServiceProfileList* get_service_profiles()
      RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    SDOPackage::ServiceProfile* get_service_profile(const char* id)
      RTM_THROWS(CORBA::SystemException, SDOPackage::InvalidParameter, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    SDOPackage::SDOService_ptr get_sdo_service(const char* id)
      RTM_THROWS(CORBA::SystemException, SDOPackage::InvalidParameter, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    SDOPackage::Configuration_ptr get_configuration()
      RTM_THROWS(CORBA::SystemException, SDOPackage::InterfaceNotImplemented,
                 SDOPackage::NotAvailable, SDOPackage::InternalError) override;
    SDOPackage::Monitoring_ptr get_monitoring()
      RTM_THROWS(CORBA::SystemException, SDOPackage::InterfaceNotImplemented,
                 SDOPackage::NotAvailable, SDOPackage::InternalError) override;
    SDOPackage::OrganizationList* get_organizations()
      RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    SDOPackage::NVList* get_status_list()
      RTM_THROWS(CORBA::SystemException, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;
    CORBA::Any* get_status(const char* name)
      RTM_THROWS(CORBA::SystemException, SDOPackage::InvalidParameter, SDOPackage::NotAvailable,
                 SDOPackage::InternalError) override;

    // Profile strings, borrowed; refreshed by setProperties/setInstanceName.
    const char* getInstanceName();
    void setInstanceName(const char* instance_name);
    const char* getTypeName();
    const char* getDescription();
    const char* getVersion();
    const char* getVendor();
    const char* getCategory();
    // "naming.names" split at ',', each part trimmed; empty value: none.
    std::vector<std::string> getNamingNames();

    // getObjRef returns the stored reference without duplicating it.
    void setObjRef(const RTObject_ptr rtobj);
    RTObject_ptr getObjRef() const;

    // Merges prop into the property tree and refreshes the profile strings.
    void setProperties(const coil::Properties& prop);
    coil::Properties& getProperties();

    // Binds var to the parameter param_name of the configuration sets (see
    // ConfigAdmin::bindParameter). Always true.
    template <typename VarType>
    bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                       bool (*trans)(VarType&, const char*) = coil::stringTo)
    {
      m_configsets.bindParameter(param_name, var, def_val, trans);
      return true;
    }
    // Applies the values of that set to the bound variables now.
    void updateParameters(const char* config_set);

    // Ports. addPort makes this component the port's owner (which names the
    // port "<instance_name>.<port name>") and registers it; false when a
    // port of that name exists. addInPort/addOutPort first merge the
    // property node "port.inport.dataport" (resp. "port.outport.dataport")
    // into "port.inport.<name>" and initialise the port with that node.
    bool addPort(PortBase& port);
    bool addPort(PortService_ptr port);
    bool addInPort(const char* name, InPortBase& inport);
    bool addOutPort(const char* name, OutPortBase& outport);
    // As the add functions, logging an error on failure.
    void registerPort(PortBase& port);
    void registerPort(PortService_ptr port);
    void registerInPort(const char* name, InPortBase& inport);
    void registerOutPort(const char* name, OutPortBase& outport);
    // Disconnect every connection of the port, deactivate and unregister it.
    bool removePort(PortBase& port);
    bool removePort(PortService_ptr port);
    bool removeInPort(InPortBase& port);
    bool removeOutPort(OutPortBase& port);

    // "Read all" mode: every InPort is read before each onExecute.
    // "Write all" mode: every OutPort is written after each onExecute.
    // With completion, a failed read/write stops neither the rest nor the
    // execution; without it the first failure ends the batch.
    bool readAll();
    bool writeAll();
    void setReadAll(bool read = true, bool completion = false);
    void setWriteAll(bool write = true, bool completion = false);

    // Registers exec_context as an owned context: the first free owned slot
    // (or a new one); returns the slot index (0 for the first context), or
    // -1 when exec_context is not an ExecutionContextService.
    UniqueId bindContext(ExecutionContext_ptr exec_context);

    // Forwards to the context of that handle. Nil/-1.0/BAD_PARAMETER when
    // there is none.
    ExecutionContext_ptr getExecutionContext(UniqueId ec_id);
    double getExecutionRate(UniqueId ec_id);
    ReturnCode_t setExecutionRate(UniqueId ec_id, double rate);
    bool isOwnExecutionContext(UniqueId ec_id);
    ReturnCode_t activate(UniqueId ec_id);
    ReturnCode_t deactivate(UniqueId ec_id);
    ReturnCode_t reset(UniqueId ec_id);

  protected:
    // Internal finalization: ports, owned contexts, servants, manager notice.
    void shutdown();
    void finalizePorts();
    void finalizeContexts();

    mutable Logger rtclog;
    Manager* m_pManager;
    CORBA::ORB_var m_pORB;
    PortableServer::POA_var m_pPOA;

  private:
    // Guards m_properties (including the "conf" node that m_configsets
    // administers) and the cached profile strings. A leaf lock.
    mutable std::mutex m_propertiesMutex;

  protected:
    coil::Properties m_properties;
    ConfigAdmin m_configsets;

  private:
    struct ContextSlots;
    struct ProfileStrings;

    void activateServant();
    void deactivateServant();
    void refreshProfileStrings();
    void leaveContexts();
    std::string propertyValue(const std::string& key) const;
    // exec_cxt.periodic.rate, or its default (with a WARN) when it is no
    // usable rate.
    std::string contextRate();
    coil::Properties dataPortProperties(const char* kind, const char* name);
    // Runs one onXxx callback of the operation named; an exception it
    // throws becomes RTC_ERROR and is logged with its text, once while the
    // same callback keeps failing the same way (on_error runs every cycle).
    template <class Callback>
    ReturnCode_t guarded(const char* operation, Callback callback);

    // The last callback failure logged ("operation: text"); a leaf lock.
    std::string m_loggedCallbackFailure;
    std::mutex m_loggedCallbackFailureMutex;
    std::unique_ptr<PortAdmin> m_portAdmin;
    std::unique_ptr<ContextSlots> m_contexts;
    std::unique_ptr<ProfileStrings> m_profileStrings;
    SDOPackage::Configuration_impl* m_pSdoConfigImpl;
    SDOPackage::Configuration_var m_pSdoConfig;
    RTObject_var m_objref;
    PortableServer::ObjectId_var m_objectId;
    bool m_servantActive;
    std::atomic<bool> m_created;
    std::atomic<bool> m_exiting;

    // Guards the port lists and the read/write-all modes.
    std::mutex m_portsMutex;
    std::vector<InPortBase*> m_inports;
    std::vector<OutPortBase*> m_outports;
    bool m_readAll;
    bool m_readAllCompletion;
    bool m_writeAll;
    bool m_writeAllCompletion;
  };
} // namespace RTC

#endif // RTM_RTOBJECT_H
