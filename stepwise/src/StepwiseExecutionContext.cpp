// The stepwise context as a whole: construction and destruction, the task
// hooks, start/stop, rate, kind, profile, and the factory registration.
#include "stepwise/StepwiseExecutionContext.h"
#include "detail/StepwiseExecutionContextService_impl.h"
#include "detail/StepwiseProfileKeys.h"
#include "detail/MemberCallNote.h"
#include "detail/StepEndSignal.h"
#include "detail/StepwiseMember.h"
#include "detail/WorkerControl.h"

#include <corba_support/CaughtException.h>

#include <rtm/Manager.h>
#include <rtm/NVUtil.h>

#include <coil/Time.h>
#include <coil/stringutil.h>

#include <memory>
#include <new>
#include <string>

namespace RTC
{
  namespace
  {
    const double defaultPeriodSeconds = 1e-6;
    // A member call of the loop that has lasted this long holds it: the
    // profile names the member (a healthy call takes a millisecond or so).
    const double loopHeldSeconds = 1.0;
    // How the loop learns that a step has ended: "poll" (every 1 ms) or
    // "wake" (woken by the member that finishes last, the 1 ms poll still
    // bounding each wait).
    const char* const stepEndKey = "exec_cxt.stepwise.step_end";
    const char* const stepEndPolled = "poll";
    const char* const stepEndWoken = "wake";

    // The signal that wakes the loop at a step's end, or null when the
    // configuration asks for polling; any other value is polled for, with
    // an ERROR line.
    std::shared_ptr<stepwise::StepEndSignal> stepEndSignalFromConfig(Logger& logger)
    {
      RTC::Logger& rtclog = logger;
      const std::string value =
        Manager::instance().getConfig().getProperty(stepEndKey, stepEndPolled);
      std::string mode = value;
      coil::normalize(mode);
      if (mode == stepEndWoken)
        {
          RTC_DEBUG_STR(stepEndKey << ": the loop is woken when every member has finished a step");
          return std::make_shared<stepwise::StepEndSignal>();
        }
      if (mode != stepEndPolled)
        RTC_ERROR_STR(stepEndKey << ": '" << value << "' is neither '" << stepEndPolled << "' nor '"
                                 << stepEndWoken
                                 << "'; the end of each step is polled for every 1 ms");
      return nullptr;
    }

    // Takes the servant with id out of poa; an object that already left it
    // (or never entered it: no id was taken) is fine.
    void deactivateObject(PortableServer::POA_ptr poa, PortableServer::ObjectId_var& id,
                          Logger& logger, const char* what)
    {
      RTC::Logger& rtclog = logger;
      if (id.operator->() == nullptr)
        return;
      try
        {
          poa->deactivate_object(id.in());
        }
      catch (const PortableServer::POA::ObjectNotActive&)
        {
        }
      catch (const CORBA::Exception& e)
        {
          // Logged and not raised, so that a failure with one servant does not keep
          // deactivateServants() from taking out the other.
          RTC_ERROR_STR("cannot deactivate the " << what << ": " << e._name());
        }
    }
  } // namespace

  StepwiseExecutionContext::WorkerControl::WorkerControl()
    : cond(mutex.native()), running(false), isMaster(false), allActivated(false), pausing(false),
      commonStepCounter(1), stepCounterUpToSus(-1), stepInProgress(false), resetDuringStep(false)
  {
  }

  StepwiseExecutionContext::StepwiseExecutionContext()
    : m_membershipVersion(0), m_logger("stepwise_ec"), m_isRunning(false), m_svcContinue(true),
      m_stepEndRequests(0), m_controlBlock(new WorkerControl()), m_control(*m_controlBlock),
      m_period(0, 0), m_noSleep(false),
      m_stepwiseService(new StepwiseExecutionContextService_impl(this)),
      m_stepEnd(stepEndSignalFromConfig(m_logger))
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("StepwiseExecutionContext()"));

    m_period = coil::TimeValue(defaultPeriodSeconds);
    RTC_DEBUG(("Actual rate: %d [sec], %d [usec]", static_cast<int>(m_period.sec()),
               static_cast<int>(m_period.usec())));

    m_profile.kind = OTHER;
    m_profile.rate = 1.0 / static_cast<double>(m_period);
    m_profile.owner = RTObject::_nil();
    m_profile.participants.length(0);
    m_profile.properties.length(0);

    try
      {
        activateServants();
      }
    catch (...)
      {
        // No POA may keep a servant of a context that never came to be.
        RTC_ERROR_STR(
          "the stepwise context cannot be activated: " << corba_support::caughtExceptionText());
        deactivateServants();
        throw;
      }
  }

  void StepwiseExecutionContext::activateServants()
  {
    m_selfRef = _this();
    PortableServer::POA_var poa = _default_POA();
    m_selfId = poa->reference_to_id(m_selfRef.in());

    StepwiseExecutionContextService_var service = m_stepwiseService->_this();
    PortableServer::POA_var servicePoa = m_stepwiseService->_default_POA();
    m_serviceId = servicePoa->reference_to_id(service.in());
    CORBA::String_var ior = Manager::instance().getORB()->object_to_string(service.in());
    m_serviceIor = ior.in();
    stepwise::CheckedGuard guard(m_profileMutex);
    NVUtil::appendStringValue(m_profile.properties, stepwise::StepwiseProfile::ior,
                              m_serviceIor.c_str());
  }

  StepwiseExecutionContext::~StepwiseExecutionContext()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("~StepwiseExecutionContext()"));
    // The end is announced before the control lock is taken, so that a step
    // in progress (which holds the lock) stops waiting for its members; the
    // wake-up under the lock then reaches a loop that waits for start or in
    // the pause course, since every wait tests m_svcContinue first.
    m_svcContinue = false;
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      m_control.running = true;
      m_control.cond.broadcast();
    }
    coil::Task::wait();

    deactivateServants();
    {
      stepwise::CheckedGuard guard(m_profileMutex);
      m_profile.owner = RTObject::_nil();
      m_profile.participants.length(0);
      m_profile.properties.length(0);
    }
    m_stepwiseService.reset();

    CompList records;
    {
      stepwise::CheckedGuard guard(m_compListMutex);
      records.swap(m_compList);
    }
    records.clear(); // stops and joins every worker
  }

  void StepwiseExecutionContext::deactivateServants()
  {
    RTC::Logger& rtclog = m_logger;
    try
      {
        PortableServer::POA_var servicePoa = m_stepwiseService->_default_POA();
        deactivateObject(servicePoa.in(), m_serviceId, m_logger, "stepwise service");
        PortableServer::POA_var poa = _default_POA();
        deactivateObject(poa.in(), m_selfId, m_logger, "execution context");
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("cannot reach the POA: " << e._name());
      }
    // Outside the try block, so the service is detached even when the POA could not be reached.
    m_stepwiseService->detach();
  }

  int StepwiseExecutionContext::open(void*)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("open()"));
    activate(); // starts the loop thread unless it already runs
    return 0;
  }

  // Ends nothing: the loop thread outlives stop() and close() and is joined only in the
  // destructor.
  int StepwiseExecutionContext::close(unsigned long)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("close()"));
    return 0;
  }

  CORBA::Boolean StepwiseExecutionContext::is_running()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("is_running()"));
    return m_isRunning;
  }

  ReturnCode_t StepwiseExecutionContext::start()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("start()"));
    if (m_isRunning)
      return PRECONDITION_NOT_MET;
    for (const CompPtr& comp : members())
      comp->proxy().on_startup();
    m_isRunning = true;
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      m_control.running = true;
      m_control.cond.signal();
    }
    open(nullptr);
    return RTC_OK;
  }

  ReturnCode_t StepwiseExecutionContext::stop()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("stop()"));
    if (!m_isRunning)
      return PRECONDITION_NOT_MET;
    if (m_control.isMaster)
      return RTC_OK; // a master keeps stepping
    m_isRunning = false;
    {
      stepwise::CheckedGuard guard(m_control.mutex);
      m_control.running = false;
    }
    for (const CompPtr& comp : members())
      comp->proxy().on_shutdown();
    return RTC_OK;
  }

  CORBA::Double StepwiseExecutionContext::get_rate()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("get_rate()"));
    stepwise::CheckedGuard guard(m_profileMutex);
    return m_profile.rate;
  }

  ReturnCode_t StepwiseExecutionContext::set_rate(CORBA::Double rate)
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("set_rate(%f)", rate));
    if (!(rate > 0.0))
      return BAD_PARAMETER;
    coil::TimeValue newPeriod(1.0 / rate);
    {
      stepwise::CheckedGuard guard(m_profileMutex);
      m_profile.rate = rate;
      m_period = newPeriod;
    }
    if (static_cast<double>(newPeriod) == 0.0)
      m_noSleep = true;
    for (const CompPtr& comp : members())
      comp->proxy().on_rate_changed();
    RTC_DEBUG(("Actual rate: %d [sec], %d [usec]", static_cast<int>(newPeriod.sec()),
               static_cast<int>(newPeriod.usec())));
    return RTC_OK;
  }

  coil::TimeValue StepwiseExecutionContext::period()
  {
    stepwise::CheckedGuard guard(m_profileMutex);
    return m_period;
  }

  ExecutionKind StepwiseExecutionContext::get_kind()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("get_kind()"));
    stepwise::CheckedGuard guard(m_profileMutex);
    return m_profile.kind; // OTHER for the whole life of the context
  }

  ExecutionContextProfile* StepwiseExecutionContext::get_profile()
  {
    RTC::Logger& rtclog = m_logger;
    RTC_TRACE(("get_profile()"));
    ExecutionContextProfile_var profile;
    {
      stepwise::CheckedGuard guard(m_profileMutex);
      profile = new ExecutionContextProfile(m_profile);
    }
    const std::string holder = memberHoldingLoop();
    if (!holder.empty())
      NVUtil::appendStringValue(profile->properties, stepwise::StepwiseProfile::waitingFor,
                                holder.c_str());
    return profile._retn();
  }

  StepwiseExecutionContext::MemberCallNote::MemberCallNote(StepwiseExecutionContext& context,
                                                           const std::string& name)
    : m_context(context)
  {
    const coil::TimeValue now = coil::gettimeofday();
    stepwise::CheckedGuard guard(m_context.m_loopWaitMutex);
    m_context.m_loopWaitsFor = name;
    m_context.m_loopWaitSince = now;
  }

  StepwiseExecutionContext::MemberCallNote::~MemberCallNote()
  {
    stepwise::CheckedGuard guard(m_context.m_loopWaitMutex);
    m_context.m_loopWaitsFor.clear();
  }

  std::string StepwiseExecutionContext::memberHoldingLoop() const
  {
    coil::TimeValue now = coil::gettimeofday();
    stepwise::CheckedGuard guard(m_loopWaitMutex);
    coil::TimeValue since = m_loopWaitSince;
    if (m_loopWaitsFor.empty() || static_cast<double>(now - since) < loopHeldSeconds)
      return std::string();
    return m_loopWaitsFor;
  }

  void StepwiseExecutionContext::ServantRelease::operator()(
    StepwiseExecutionContextService_impl* servant) const
  {
    // Servants are reference counted, and the POA may still hold a reference of its own; the last
    // release destroys the object.
    servant->_remove_ref();
  }

  // ---- factory ------------------------------------------------------------

  ExecutionContextBase* createStepwiseExecutionContext()
  {
    // Only a failed allocation gives null; an exception of the constructor passes to the caller.
    return new (std::nothrow) StepwiseExecutionContext();
  }

  // Deactivation comes first because the POA's reference would otherwise keep the servant alive
  // after the creator's is dropped. The destructor then tries to deactivate the same object again,
  // which deactivateObject() tolerates as ObjectNotActive.
  void deleteStepwiseExecutionContext(ExecutionContextBase* ec)
  {
    if (ec == nullptr)
      return;
    try
      {
        PortableServer::POA_var poa = ec->_default_POA();
        PortableServer::ObjectId_var id = poa->reference_to_id(ec->getObjRef());
        poa->deactivate_object(id.in());
      }
    catch (const CORBA::Exception&)
      {
        // Not active (any more): only the creator's reference is left.
      }
    ec->_remove_ref();
  }
} // namespace RTC

// Registers the two functions as a pair, so that a context made by the first is given back through
// the second. The result is the manager's own answer.
bool StepwiseExecutionContextInit(RTC::Manager* manager)
{
  return manager->registerECFactory(stepwise::StepwiseProfile::contextType,
                                    RTC::createStepwiseExecutionContext,
                                    RTC::deleteStepwiseExecutionContext);
}
