#include "detail/PlayMember.h"

#include <utility>

namespace rtctl
{
  namespace detail
  {

    void PlayContext::setState(RTC::LifeCycleState state)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = state;
    }

    CORBA::Boolean PlayContext::is_running()
    {
      return true;
    }
    RTC::ReturnCode_t PlayContext::start()
    {
      return RTC::PRECONDITION_NOT_MET;
    }
    RTC::ReturnCode_t PlayContext::stop()
    {
      return RTC::PRECONDITION_NOT_MET;
    }
    CORBA::Double PlayContext::get_rate()
    {
      return 0.0;
    }
    RTC::ReturnCode_t PlayContext::set_rate(CORBA::Double)
    {
      return RTC::UNSUPPORTED;
    }
    // The player is its only component; the tool alone changes its state.
    RTC::ReturnCode_t PlayContext::add_component(RTC::LightweightRTObject_ptr)
    {
      return RTC::UNSUPPORTED;
    }
    RTC::ReturnCode_t PlayContext::remove_component(RTC::LightweightRTObject_ptr)
    {
      return RTC::UNSUPPORTED;
    }
    RTC::ReturnCode_t PlayContext::activate_component(RTC::LightweightRTObject_ptr)
    {
      return RTC::UNSUPPORTED;
    }
    RTC::ReturnCode_t PlayContext::deactivate_component(RTC::LightweightRTObject_ptr)
    {
      return RTC::UNSUPPORTED;
    }
    RTC::ReturnCode_t PlayContext::reset_component(RTC::LightweightRTObject_ptr)
    {
      return RTC::UNSUPPORTED;
    }
    RTC::LifeCycleState PlayContext::get_component_state(RTC::LightweightRTObject_ptr)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_state;
    }
    RTC::ExecutionKind PlayContext::get_kind()
    {
      return RTC::OTHER;
    }

    PlayMember::PlayMember(std::string instanceName, StepFunction step,
                           RTC::ExecutionContext_ptr ownContext)
      : m_instanceName(std::move(instanceName)), m_step(std::move(step)),
        m_ownContext(RTC::ExecutionContext::_duplicate(ownContext))
    {
    }

    bool PlayMember::waitUntilDone(std::chrono::milliseconds bound)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_doneChanged.wait_for(lock, bound, [this] { return m_done; });
    }

    long PlayMember::steps() const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_steps;
    }

    RTC::ReturnCode_t PlayMember::on_execute(RTC::ExecutionContextHandle_t)
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
          return RTC::RTC_OK;
      }
      // The step sends data to other processes: it runs without the lock.
      const bool more = m_step();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_steps;
        m_done = !more;
      }
      if (!more)
        m_doneChanged.notify_all();
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t PlayMember::on_initialize()
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_finalize()
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_startup(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_shutdown(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_activated(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_deactivated(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_aborting(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_error(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_reset(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_state_update(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::on_rate_changed(RTC::ExecutionContextHandle_t)
    {
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t PlayMember::initialize()
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t PlayMember::finalize()
    {
      return RTC::PRECONDITION_NOT_MET; // the tool ends it, no remote caller
    }
    RTC::ReturnCode_t PlayMember::exit()
    {
      return RTC::PRECONDITION_NOT_MET;
    }

    CORBA::Boolean PlayMember::is_alive(RTC::ExecutionContext_ptr context)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return !CORBA::is_nil(m_context.in()) && m_context->_is_equivalent(context);
    }

    RTC::ExecutionContextHandle_t PlayMember::attach_context(RTC::ExecutionContext_ptr context)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_context = RTC::ExecutionContext::_duplicate(context);
      return attachedHandle;
    }

    RTC::ReturnCode_t PlayMember::detach_context(RTC::ExecutionContextHandle_t handle)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (handle != attachedHandle || CORBA::is_nil(m_context.in()))
        return RTC::BAD_PARAMETER;
      m_context = RTC::ExecutionContext::_nil();
      return RTC::RTC_OK;
    }

    RTC::ExecutionContext_ptr PlayMember::get_context(RTC::ExecutionContextHandle_t handle)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return handle == attachedHandle ? RTC::ExecutionContext::_duplicate(m_context.in())
                                      : RTC::ExecutionContext::_nil();
    }

    RTC::ExecutionContextList* PlayMember::get_owned_contexts()
    {
      RTC::ExecutionContextList_var contexts = new RTC::ExecutionContextList;
      contexts->length(1);
      contexts[0] = RTC::ExecutionContext::_duplicate(m_ownContext.in());
      return contexts._retn();
    }

    RTC::ExecutionContextList* PlayMember::get_participating_contexts()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      RTC::ExecutionContextList_var contexts = new RTC::ExecutionContextList;
      if (!CORBA::is_nil(m_context.in()))
        {
          contexts->length(1);
          contexts[0] = RTC::ExecutionContext::_duplicate(m_context.in());
        }
      return contexts._retn();
    }

    RTC::ExecutionContextHandle_t PlayMember::get_context_handle(RTC::ExecutionContext_ptr context)
    {
      return is_alive(context) ? attachedHandle : -1;
    }

    RTC::ComponentProfile* PlayMember::get_component_profile()
    {
      RTC::ComponentProfile_var profile = new RTC::ComponentProfile;
      profile->instance_name = m_instanceName.c_str();
      profile->type_name = "rtctl_play";
      profile->description = "rtctl play --step: one datum of each channel per step";
      profile->version = "1.0.0";
      profile->vendor = "rtctl";
      profile->category = "tool";
      profile->parent = RTC::RTObject::_nil();
      // The name a master shows its members by; the player is bound nowhere.
      profile->properties.length(1);
      profile->properties[0].name = "naming.names";
      profile->properties[0].value <<= m_instanceName.c_str();
      return profile._retn();
    }

    RTC::PortServiceList* PlayMember::get_ports()
    {
      return new RTC::PortServiceList;
    }

    SDOPackage::OrganizationList* PlayMember::get_owned_organizations()
    {
      return new SDOPackage::OrganizationList;
    }
    char* PlayMember::get_sdo_id()
    {
      return CORBA::string_dup(m_instanceName.c_str());
    }
    char* PlayMember::get_sdo_type()
    {
      return CORBA::string_dup("rtctl_play");
    }
    SDOPackage::DeviceProfile* PlayMember::get_device_profile()
    {
      return new SDOPackage::DeviceProfile;
    }
    SDOPackage::ServiceProfileList* PlayMember::get_service_profiles()
    {
      return new SDOPackage::ServiceProfileList;
    }
    SDOPackage::ServiceProfile* PlayMember::get_service_profile(const char* id)
    {
      throw SDOPackage::InvalidParameter(("no service " + std::string(id)).c_str());
    }
    SDOPackage::SDOService_ptr PlayMember::get_sdo_service(const char* id)
    {
      throw SDOPackage::InvalidParameter(("no service " + std::string(id)).c_str());
    }
    SDOPackage::Configuration_ptr PlayMember::get_configuration()
    {
      throw SDOPackage::InterfaceNotImplemented("the player has no configuration");
    }
    SDOPackage::Monitoring_ptr PlayMember::get_monitoring()
    {
      throw SDOPackage::InterfaceNotImplemented("the player has no monitoring");
    }
    SDOPackage::OrganizationList* PlayMember::get_organizations()
    {
      return new SDOPackage::OrganizationList;
    }
    SDOPackage::NVList* PlayMember::get_status_list()
    {
      return new SDOPackage::NVList;
    }
    CORBA::Any* PlayMember::get_status(const char* name)
    {
      throw SDOPackage::InvalidParameter(("no status " + std::string(name)).c_str());
    }

  } // namespace detail
} // namespace rtctl
