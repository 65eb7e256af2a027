// The player of "play --step" as a member of a stepwise master: a component
// of the tool's own that the master executes in every step, and that sends
// one datum of each channel each time.
#ifndef RTCTL_DETAIL_PLAY_MEMBER_H
#define RTCTL_DETAIL_PLAY_MEMBER_H

#include "OpenRTM.hh"
#include "RTC.hh"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace rtctl
{
  namespace detail
  {

    // The player's own execution context, which runs nothing: it tells the
    // master the player's state (ACTIVE while it plays), as a member's own
    // context does, and is of kind OTHER, which leaves the execution to the
    // master.
    class PlayContext : public POA_RTC::ExecutionContext
    {
    public:
      void setState(RTC::LifeCycleState state);

      CORBA::Boolean is_running() override;
      RTC::ReturnCode_t start() override;
      RTC::ReturnCode_t stop() override;
      CORBA::Double get_rate() override;
      RTC::ReturnCode_t set_rate(CORBA::Double rate) override;
      RTC::ReturnCode_t add_component(RTC::LightweightRTObject_ptr comp) override;
      RTC::ReturnCode_t remove_component(RTC::LightweightRTObject_ptr comp) override;
      RTC::ReturnCode_t activate_component(RTC::LightweightRTObject_ptr comp) override;
      RTC::ReturnCode_t deactivate_component(RTC::LightweightRTObject_ptr comp) override;
      RTC::ReturnCode_t reset_component(RTC::LightweightRTObject_ptr comp) override;
      RTC::LifeCycleState get_component_state(RTC::LightweightRTObject_ptr comp) override;
      RTC::ExecutionKind get_kind() override;

    private:
      mutable std::mutex m_mutex;
      RTC::LifeCycleState m_state = RTC::INACTIVE_STATE;
    };

    // A data flow component with no ports whose own context is a
    // PlayContext. Each on_execute runs the step function once; the function
    // returns false when it has nothing more to send, which ends the
    // membership's use.
    class PlayMember : public POA_OpenRTM::DataFlowComponent
    {
    public:
      using StepFunction = std::function<bool()>;

      // ownContext: the reference of the player's PlayContext.
      PlayMember(std::string instanceName, StepFunction step, RTC::ExecutionContext_ptr ownContext);

      // Waits up to bound for the step function to have returned false.
      bool waitUntilDone(std::chrono::milliseconds bound);
      long steps() const;

      // ComponentAction
      RTC::ReturnCode_t on_initialize() override;
      RTC::ReturnCode_t on_finalize() override;
      RTC::ReturnCode_t on_startup(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_shutdown(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_activated(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_deactivated(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_aborting(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_error(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_reset(RTC::ExecutionContextHandle_t) override;
      // LightweightRTObject
      RTC::ReturnCode_t initialize() override;
      RTC::ReturnCode_t finalize() override;
      CORBA::Boolean is_alive(RTC::ExecutionContext_ptr context) override;
      RTC::ReturnCode_t exit() override;
      RTC::ExecutionContextHandle_t attach_context(RTC::ExecutionContext_ptr context) override;
      RTC::ReturnCode_t detach_context(RTC::ExecutionContextHandle_t handle) override;
      RTC::ExecutionContext_ptr get_context(RTC::ExecutionContextHandle_t handle) override;
      RTC::ExecutionContextList* get_owned_contexts() override;
      RTC::ExecutionContextList* get_participating_contexts() override;
      RTC::ExecutionContextHandle_t get_context_handle(RTC::ExecutionContext_ptr context) override;
      // DataFlowComponentAction
      RTC::ReturnCode_t on_execute(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_state_update(RTC::ExecutionContextHandle_t) override;
      RTC::ReturnCode_t on_rate_changed(RTC::ExecutionContextHandle_t) override;
      // RTObject
      RTC::ComponentProfile* get_component_profile() override;
      RTC::PortServiceList* get_ports() override;
      // SDO: a member the master steps needs none of it.
      SDOPackage::OrganizationList* get_owned_organizations() override;
      char* get_sdo_id() override;
      char* get_sdo_type() override;
      SDOPackage::DeviceProfile* get_device_profile() override;
      SDOPackage::ServiceProfileList* get_service_profiles() override;
      SDOPackage::ServiceProfile* get_service_profile(const char* id) override;
      SDOPackage::SDOService_ptr get_sdo_service(const char* id) override;
      SDOPackage::Configuration_ptr get_configuration() override;
      SDOPackage::Monitoring_ptr get_monitoring() override;
      SDOPackage::OrganizationList* get_organizations() override;
      SDOPackage::NVList* get_status_list() override;
      CORBA::Any* get_status(const char* name) override;

    private:
      // The one context it takes part in has this handle.
      static constexpr RTC::ExecutionContextHandle_t attachedHandle = 1;

      const std::string m_instanceName;
      const StepFunction m_step;
      const RTC::ExecutionContext_var m_ownContext;
      mutable std::mutex m_mutex;
      std::condition_variable m_doneChanged;
      RTC::ExecutionContext_var m_context;
      long m_steps = 0;
      bool m_done = false;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_PLAY_MEMBER_H
