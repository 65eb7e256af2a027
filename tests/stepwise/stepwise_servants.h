// Small servants that stand in for the remote side of a stepwise system: a
// stepwise service that records the no-data reports it receives, an
// execution context whose profile properties the test sets, one whose state
// reads wait until the test lets them go, and a component that owns such
// contexts.
#ifndef TESTS_STEPWISE_STEPWISE_SERVANTS_H
#define TESTS_STEPWISE_STEPWISE_SERVANTS_H

#include <rtm/idl/RTCSkel.h>

#include "StepwiseExecutionContext.hh"
#include "support/Served.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stepwise_test
{
  using test_support::Served;

  // Records every notify_no_data; the other operations answer neutrally.
  class RecordingStepwiseService : public virtual POA_RTC::StepwiseExecutionContextService
  {
  public:
    typedef RTC::StepwiseExecutionContextService Interface;

    // Returns a copy taken under the lock, so the caller can inspect it while further reports
    // arrive.
    std::vector<std::string> notifications() const
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_notifications;
    }

    // True once at least `count` reports have arrived within `timeout`.
    bool waitForNotifications(std::size_t count, std::chrono::milliseconds timeout) const
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The predicate is tested before the first wait, so reports that came earlier count at once.
      // The list is never cleared: to wait for two more after three, pass 5.
      return m_arrived.wait_for(lock, timeout, [&] { return m_notifications.size() >= count; });
    }

    void notify_no_data(const char* comp_name) override
    {
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Stores a copy as a std::string, because the argument is only valid during the call.
        m_notifications.push_back(comp_name);
      }
      // Signalled after the lock is released, so a woken waiter can take the mutex straight away.
      m_arrived.notify_all();
    }

    RTC::StepwiseStatus get_stepwise_status() override { return RTC::NOT_MASTER; }
    // The caller takes ownership of a returned sequence, so each call allocates a new, empty one.
    RTC::TargetCompList* get_target_components() override { return new RTC::TargetCompList; }
    CORBA::Long get_common_step_counter() override { return 0; }
    CORBA::Long get_individual_step_counter(const char*) override { return -1; }
    void reset_common_step_counter() override {}
    void reset_individual_step_counter(const char*) override {}
    void pause_execution() override {}
    void resume_execution() override {}
    void set_step_counter_up_to_sus(CORBA::Long) override {}
    void reset_step_counter_up_to_sus() override {}
    RTC::StepwiseSystemExecInfo* get_every_component_status() override
    {
      return new RTC::StepwiseSystemExecInfo;
    }
    void change_state(RTC::LifeCycleState) override {}
    void remove_from_target(const char*) override {}

  private:
    // Mutable, as is the condition variable, because the const readers have to lock and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::string> m_notifications;
  };

  // Name and value pairs, kept in the order given; duplicate names are not merged.
  typedef std::vector<std::pair<std::string, std::string>> PropertyList;

  // An execution context whose profile carries the given string properties.
  class ProfiledContext : public virtual POA_RTC::ExecutionContextService
  {
  public:
    typedef RTC::ExecutionContextService Interface;

    explicit ProfiledContext(PropertyList properties = {}) : m_properties(std::move(properties)) {}

    // Replaces the whole list, also while the context is already being served; a profile request
    // sees either the old list or the new one.
    void setProperties(PropertyList properties)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_properties = std::move(properties);
    }

    // Builds a new profile for each request, which the caller then owns. Kind, rate and owner are
    // fixed, and only the properties come from the test.
    RTC::ExecutionContextProfile* get_profile() override
    {
      RTC::ExecutionContextProfile* profile = new RTC::ExecutionContextProfile;
      profile->kind = RTC::OTHER;
      profile->rate = 1000.0;
      profile->owner = RTC::RTObject::_nil();
      // Held until the return, so that the length and the entries copied below come from the same
      // list.
      std::lock_guard<std::mutex> guard(m_mutex);
      profile->properties.length(static_cast<CORBA::ULong>(m_properties.size()));
      for (CORBA::ULong i = 0; i < profile->properties.length(); ++i)
        {
          profile->properties[i].name = m_properties[i].first.c_str();
          // Inserting a const char* into the Any copies the text, so the profile stays valid after
          // setProperties() replaces the source. Readers have to extract the value as a string.
          profile->properties[i].value <<= m_properties[i].second.c_str();
        }
      return profile;
    }

    // From here on the answers are constants: start, stop and the component operations change
    // nothing, and every component is reported ACTIVE.
    CORBA::Boolean is_running() override { return true; }
    RTC::ReturnCode_t start() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t stop() override { return RTC::RTC_OK; }
    CORBA::Double get_rate() override { return 1000.0; }
    RTC::ReturnCode_t set_rate(CORBA::Double) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t add_component(RTC::LightweightRTObject_ptr) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t remove_component(RTC::LightweightRTObject_ptr) override
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t activate_component(RTC::LightweightRTObject_ptr) override
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t deactivate_component(RTC::LightweightRTObject_ptr) override
    {
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t reset_component(RTC::LightweightRTObject_ptr) override { return RTC::RTC_OK; }
    RTC::LifeCycleState get_component_state(RTC::LightweightRTObject_ptr) override
    {
      return RTC::ACTIVE_STATE;
    }
    RTC::ExecutionKind get_kind() override { return RTC::OTHER; }

  private:
    std::mutex m_mutex;
    // Guarded by m_mutex, since requests and the test may use it from different threads.
    PropertyList m_properties;
  };

  // An own context whose state reads wait until the test lets them go
  // (`hold` at most), then report ACTIVE.
  class HeldReadsContext : public ProfiledContext
  {
  public:
    explicit HeldReadsContext(std::chrono::seconds hold) : m_hold(hold) {}

    // Blocks the calling request until release() or the time limit, whichever comes first; the
    // caller gets ACTIVE either way and cannot tell which it was.
    RTC::LifeCycleState get_component_state(RTC::LightweightRTObject_ptr) override
    {
      // This is the derived class's own mutex, which hides the private one of the base, so a held
      // read does not block get_profile().
      std::unique_lock<std::mutex> lock(m_mutex);
      // The lock is kept from this increment until the wait gives it up, so readWaiting() sees the
      // count only once the read is really held. After release() the wait returns without
      // unlocking, and such a read is never seen as waiting.
      ++m_waiting;
      m_released.wait_for(lock, m_hold, [&] { return !m_held; });
      --m_waiting;
      return RTC::ACTIVE_STATE;
    }

    // Lets a test make sure that a read is being held before it goes on to the step that should
    // overlap with it.
    bool readWaiting()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return m_waiting > 0;
    }

    // Works once and for good: m_held is never set again, so all held reads return and later ones
    // do not wait.
    void release()
    {
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = false;
      }
      m_released.notify_all();
    }

  private:
    // An upper limit for each read, so that a test which never calls release() does not block a
    // request for ever.
    const std::chrono::seconds m_hold;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = true;
    int m_waiting = 0;
  };

  // A component owning the given contexts, alive or not as the test says.
  // onOwnedQuery, when set, runs inside every get_owned_contexts.
  class OwningComponent : public virtual POA_RTC::LightweightRTObject
  {
  public:
    typedef RTC::LightweightRTObject Interface;

    explicit OwningComponent(std::vector<RTC::ExecutionContext_var> owned = {}, bool alive = true)
      : m_owned(std::move(owned)), m_alive(alive)
    {
    }

    // Atomic because requests raise it while the test reads it.
    std::atomic<int> ownedQueries{0};
    std::function<void()> onOwnedQuery; // set before the component is used

    RTC::ExecutionContextList* get_owned_contexts() override
    {
      // Counted before the callback runs, so the callback finds its own query included: 1 on the
      // first call.
      ++ownedQueries;
      // Runs in the request's thread before the list is built, so a callback that blocks delays
      // the reply.
      if (onOwnedQuery)
        onOwnedQuery();
      RTC::ExecutionContextList* list = new RTC::ExecutionContextList;
      list->length(static_cast<CORBA::ULong>(m_owned.size()));
      // The list releases its elements when it is freed, so each one needs a reference of its own;
      // without _duplicate the references held in m_owned would be released too often.
      for (CORBA::ULong i = 0; i < list->length(); ++i)
        (*list)[i] = RTC::ExecutionContext::_duplicate(m_owned[i].in());
      return list;
    }

    // One answer for any context, whether or not it is among the owned ones.
    CORBA::Boolean is_alive(RTC::ExecutionContext_ptr) override { return m_alive; }

    RTC::ReturnCode_t initialize() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t finalize() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t exit() override { return RTC::RTC_OK; }
    // Nothing is ever attached: handles are -1, get_context() gives nil and the participating list
    // is empty. Only the owned contexts are real.
    RTC::ExecutionContextHandle_t attach_context(RTC::ExecutionContext_ptr) override { return -1; }
    RTC::ReturnCode_t detach_context(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ExecutionContext_ptr get_context(RTC::ExecutionContextHandle_t) override
    {
      return RTC::ExecutionContext::_nil();
    }
    RTC::ExecutionContextList* get_participating_contexts() override
    {
      return new RTC::ExecutionContextList;
    }
    RTC::ExecutionContextHandle_t get_context_handle(RTC::ExecutionContext_ptr) override
    {
      return -1;
    }
    RTC::ReturnCode_t on_initialize() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_finalize() override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_startup(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_shutdown(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_activated(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_deactivated(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_aborting(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_error(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }
    RTC::ReturnCode_t on_reset(RTC::ExecutionContextHandle_t) override { return RTC::RTC_OK; }

  private:
    std::vector<RTC::ExecutionContext_var> m_owned;
    bool m_alive;
  };

  // The pieces of one stepwise context as another process sees it: its
  // service, the context publishing it, and the component owning the
  // context.
  struct RemoteStepwiseSide
  {
    // properties(ior): the context's profile properties given the service's
    // stringified reference.
    RemoteStepwiseSide(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa,
                       const std::function<PropertyList(const std::string&)>& properties,
                       bool alive = true)
      : service(poa), context(poa), component(poa, ownedBy(context), alive)
    {
      // The reference exists only once the service is served, so the properties are filled in
      // here. Until then the context's profile has none.
      RTC::StepwiseExecutionContextService_var ref = service.ref();
      // The String_var frees the text that object_to_string() allocated; ior keeps a copy.
      CORBA::String_var text = orb->object_to_string(ref);
      ior = text.in();
      context->setProperties(properties(ior));
    }

    // The order of these members matters: the component's initialiser takes a reference to the
    // context, which must exist by then. Destruction runs in reverse, so the component goes before
    // the context it owns.
    Served<RecordingStepwiseService> service;
    Served<ProfiledContext> context;
    Served<OwningComponent> component;
    std::string ior;

  private:
    // Static because it runs while the members are still being initialised; it uses only the
    // context passed in.
    static std::vector<RTC::ExecutionContext_var> ownedBy(const Served<ProfiledContext>& context)
    {
      std::vector<RTC::ExecutionContext_var> owned(1);
      owned[0] = context.ref();
      return owned;
    }
  };

  // The profile of a master context publishing ior.
  inline PropertyList masterProperties(const std::string& ior)
  {
    // Can be passed as the properties argument of RemoteStepwiseSide, which calls it with the
    // service's reference. Both values are text, the flag included.
    return {{"IOR", ior}, {"IsMaster", "True"}};
  }
} // namespace stepwise_test

#endif // TESTS_STEPWISE_STEPWISE_SERVANTS_H
