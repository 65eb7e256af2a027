/*
 * Implements a component as a CORBA servant that execution contexts drive through the on_xxx()
 * operations; these run the matching onXxx() callback inside guarded(), which turns exceptions
 * into RTC_ERROR. initialize() creates and starts a context, and exit() leaves the contexts and
 * goes on through finalize() to shutdown(). Separate mutexes cover the properties with their
 * cached strings, the data-port lists with their transfer modes, and the context slots. Methods
 * that call ports or contexts copy what they need under the lock and make the calls after
 * releasing it.
 */
#include <rtm/RTObject.h>

#include <rtm/CaughtException.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortAdmin.h>
#include <rtm/PortBase.h>

#include "detail/ComponentArguments.h"
#include "detail/ManagerConfiguration.h"
#include "detail/SdoConfiguration.h"

#include <algorithm>
#include <cstdlib>

namespace RTC
{
  namespace
  {
    // Property keys of the component's own tree.
    const char* const keyInstanceName = "instance_name";
    const char* const keyTypeName = "type_name";
    const char* const keyDescription = "description";
    const char* const keyVersion = "version";
    const char* const keyVendor = "vendor";
    const char* const keyCategory = "category";
    const char* const keyNamingNames = "naming.names";
    const char* const keyContextType = "exec_cxt.periodic.type";
    const char* const keyContextRate = "exec_cxt.periodic.rate";
    const char* const keyActiveConfig = "configuration.active_config";
    const char* const confNode = "conf";
    // on_initialize() falls back to this set when the configured one is unset or does not exist.
    const char* const defaultConfigSet = "default";

    coil::Properties defaultProperties()
    {
      // Keys and values alternate in this flat list, so an entry is added as a pair; a lone string
      // would turn the later values into keys.
      const char* defaults[] = {"implementation_id",
                                "",
                                "type_name",
                                "",
                                "description",
                                "",
                                "version",
                                "",
                                "vendor",
                                "",
                                "category",
                                "",
                                "activity_type",
                                "",
                                "max_instance",
                                "",
                                "language",
                                "",
                                "lang_type",
                                "",
                                "conf",
                                "",
                                "",
                                ""};
      return coil::Properties(defaults);
    }

    // A named function rather than a direct is_nil() call, so that std::all_of and std::find_if
    // can take it as their predicate.
    bool isNil(const ExecutionContextService_var& ec)
    {
      return CORBA::is_nil(ec.in());
    }

    bool sameObject(CORBA::Object_ptr a, CORBA::Object_ptr b)
    {
      // Nil equals nothing, not even another nil, so a free slot never matches a nil argument.
      return !CORBA::is_nil(a) && !CORBA::is_nil(b) && a->_is_equivalent(b);
    }

    ExecutionContextList* toContextList(const std::vector<ExecutionContextService_var>& slots)
    {
      // The _var frees the list if growing it throws; _retn() then passes ownership to the caller.
      ExecutionContextList_var list = new ExecutionContextList;
      for (const ExecutionContextService_var& ec : slots)
        {
          // Free slots are left out, so a position in the list is not a handle: slots {A, nil, B}
          // give {A, B}, where B has position 1 but slot 2.
          if (isNil(ec))
            continue;
          CORBA::ULong n = list->length();
          list->length(n + 1);
          // The sequence element takes over the reference it is given, so it needs one of its own
          // beside the slot's.
          list[n] = ExecutionContext::_duplicate(ec.in());
        }
      return list._retn();
    }

    // Narrows to ExecutionContextService; nil when it is not one (or
    // cannot be asked).
    ExecutionContextService_ptr asContextService(ExecutionContext_ptr ec)
    {
      if (CORBA::is_nil(ec))
        return ExecutionContextService::_nil();
      try
        {
          // Narrowing may have to ask the remote object, which is why callers do it before they
          // lock the slots. The result is a new reference that the caller owns.
          return ExecutionContextService::_narrow(ec);
        }
      catch (const CORBA::SystemException&)
        {
          return ExecutionContextService::_nil();
        }
    }
  } // namespace

  // Runs a callback and keeps its exceptions from reaching the execution context. A failure with
  // the same text as the last one logged is not logged again, so an onExecute() that throws in
  // every cycle leaves one line. Only the latest text is kept: failures A, A, B, A give three
  // lines. A success in between does not reset it.
  template <class Callback>
  ReturnCode_t RTObject_impl::guarded(const char* operation, Callback callback)
  {
    try
      {
        return callback();
      }
    catch (...)
      {
        const std::string failure = std::string(operation) + "() threw " + caughtExceptionText();
        bool repeated = false;
        {
          // Compare and store form one step, so two contexts failing alike at the same moment log
          // once. The logging itself happens after the lock is released.
          std::lock_guard<std::mutex> guard(m_loggedCallbackFailureMutex);
          repeated = failure == m_loggedCallbackFailure;
          m_loggedCallbackFailure = failure;
        }
        if (!repeated)
          {
            RTC_ERROR_STR(failure << "; it returns RTC_ERROR");
          }
        return RTC_ERROR;
      }
  }

  // The contexts of the component, by handle.
  struct RTObject_impl::ContextSlots
  {
    // Guards the three lists; never held while a context is called.
    std::mutex mutex;
    // Slot i has handle i (bindContext).
    std::vector<ExecutionContextService_var> owned;
    // Slot i has handle ECOTHER_OFFSET + i (attach_context); nil = free.
    std::vector<ExecutionContextService_var> participating;
    // Contexts this component created in initialize() and destroys at
    // finalization (one counted reference each).
    std::vector<ExecutionContextBase*> created;
  };

  // Profile strings cached for the borrowed getXxx() results.
  struct RTObject_impl::ProfileStrings
  {
    // These strings change together in refreshProfileStrings(), under m_propertiesMutex. A pointer
    // handed out by a getter is good only until the next refresh reassigns its string.
    std::string instanceName;
    std::string typeName;
    std::string description;
    std::string version;
    std::string vendor;
    std::string category;
  };

  // --- construction -------------------------------------------------------

  RTObject_impl::RTObject_impl(Manager* manager)
    : RTObject_impl(manager->getORB(), manager->getPOA())
  {
    // The delegated constructor leaves the manager null, so it is set afterwards. initialize()
    // needs it to create a context and shutdown() to report the end.
    m_pManager = manager;
  }

  // A component built this way has no manager: it can serve requests, but initialize() returns
  // RTC_ERROR. The initialiser of m_configsets reads m_properties, and members are initialised in
  // the order of their declaration, so m_properties has to stay declared ahead of it.
  RTObject_impl::RTObject_impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : rtclog("rtobject"), m_pManager(nullptr), m_pORB(CORBA::ORB::_duplicate(orb)),
      m_pPOA(PortableServer::POA::_duplicate(poa)), m_properties(defaultProperties()),
      m_configsets(m_properties.getNode(confNode), m_propertiesMutex),
      m_portAdmin(new PortAdmin(orb, poa)), m_contexts(new ContextSlots),
      m_profileStrings(new ProfileStrings),
      m_pSdoConfigImpl(new SDOPackage::Configuration_impl(m_configsets)), m_servantActive(false),
      m_created(true), m_exiting(false), m_readAll(false), m_readAllCompletion(false),
      m_writeAll(false), m_writeAllCompletion(false)
  {
    m_pSdoConfig = m_pSdoConfigImpl->activate(m_pPOA.in());
    // Requests can arrive once the servant is active, so this comes last, when the members are
    // built and the configuration object has its reference.
    activateServant();
  }

  // Repeats the release steps of shutdown(). After a regular exit() finalizeContexts() finds its
  // list empty and deactivateServant() sees its flag cleared, so both do nothing.
  RTObject_impl::~RTObject_impl()
  {
    RTC_TRACE(("~RTObject_impl()"));
    // Normally done by exit(); here for components destroyed without it.
    finalizeContexts();
    m_pSdoConfigImpl->deactivate();
    deactivateServant();
    // Gives up the component's own reference to the configuration servant; shutdown() only
    // deactivates it, because its data are still read through this pointer.
    m_pSdoConfigImpl->_remove_ref();
  }

  // Enters this object in the POA and keeps the resulting reference. m_objref is what contexts
  // receive to identify the component and what its ports get as their owner.
  void RTObject_impl::activateServant()
  {
    m_objectId = m_pPOA->activate_object(this);
    m_servantActive = true;
    CORBA::Object_var obj = m_pPOA->id_to_reference(m_objectId.in());
    m_objref = ::RTC::RTObject::_narrow(obj.in());
  }

  void RTObject_impl::deactivateServant()
  {
    if (!m_servantActive)
      return;
    // Cleared before the attempt, so a second call from the destructor does not try again, even
    // after a failure. The failure is only logged, as neither shutdown() nor the destructor could
    // do more about it.
    m_servantActive = false;
    try
      {
        m_pPOA->deactivate_object(m_objectId.in());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_WARN_STR("cannot deactivate the component object: " << e._name());
      }
  }

  // --- callbacks ----------------------------------------------------------

  ReturnCode_t RTObject_impl::onInitialize()
  {
    // The callbacks in this section are defaults that trace and report success. They are called
    // through guarded(), so an implementation may throw.
    RTC_TRACE(("onInitialize()"));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onFinalize()
  {
    RTC_TRACE(("onFinalize()"));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onStartup(UniqueId exec_handle)
  {
    RTC_TRACE(("onStartup(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onShutdown(UniqueId exec_handle)
  {
    RTC_TRACE(("onShutdown(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onActivated(UniqueId exec_handle)
  {
    RTC_TRACE(("onActivated(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onDeactivated(UniqueId exec_handle)
  {
    RTC_TRACE(("onDeactivated(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onExecute(UniqueId exec_handle)
  {
    // Traced at the finest level, as is onStateUpdate(): both run once per cycle and would flood
    // the log at the level of the other callbacks.
    RTC_PARANOID(("onExecute(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onAborting(UniqueId exec_handle)
  {
    RTC_TRACE(("onAborting(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onError(UniqueId exec_handle)
  {
    RTC_TRACE(("onError(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onReset(UniqueId exec_handle)
  {
    RTC_TRACE(("onReset(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onStateUpdate(UniqueId exec_handle)
  {
    RTC_PARANOID(("onStateUpdate(%d)", exec_handle));
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::onRateChanged(UniqueId exec_handle)
  {
    RTC_TRACE(("onRateChanged(%d)", exec_handle));
    return RTC_OK;
  }

  // --- RTC::ComponentAction -----------------------------------------------

  ReturnCode_t RTObject_impl::on_initialize()
  {
    RTC_TRACE(("on_initialize()"));
    const ReturnCode_t ret = guarded("on_initialize", [this] { return onInitialize(); });
    // The configured set is applied even when onInitialize failed.
    const std::string active = propertyValue(keyActiveConfig);
    // A configured name without a set behind it counts as unset. With active_config "fast" and no
    // such set, "default" is applied.
    const std::string set = !active.empty() && m_configsets.haveConfig(active.c_str())
                              ? active
                              : std::string(defaultConfigSet);
    m_configsets.update(set.c_str());
    // The caller gets the code of onInitialize(); applying the set does not change it.
    return ret;
  }

  ReturnCode_t RTObject_impl::on_finalize()
  {
    RTC_TRACE(("on_finalize()"));
    return guarded("on_finalize", [this] { return onFinalize(); });
  }

  ReturnCode_t RTObject_impl::on_startup(UniqueId exec_handle)
  {
    RTC_TRACE(("on_startup(%d)", exec_handle));
    return guarded("on_startup", [&] { return onStartup(exec_handle); });
  }

  ReturnCode_t RTObject_impl::on_shutdown(UniqueId exec_handle)
  {
    RTC_TRACE(("on_shutdown(%d)", exec_handle));
    return guarded("on_shutdown", [&] { return onShutdown(exec_handle); });
  }

  ReturnCode_t RTObject_impl::on_activated(UniqueId exec_handle)
  {
    RTC_TRACE(("on_activated(%d)", exec_handle));
    return guarded("on_activated", [&] {
      // Pending parameter changes are applied first, so onActivated() already sees them.
      m_configsets.update();
      const ReturnCode_t ret = onActivated(exec_handle);
      // The ports are activated after the callback, even if it returned an error code. When it
      // throws, guarded() leaves before this line and they stay as they were.
      m_portAdmin->activatePorts();
      return ret;
    });
  }

  ReturnCode_t RTObject_impl::on_deactivated(UniqueId exec_handle)
  {
    RTC_TRACE(("on_deactivated(%d)", exec_handle));
    return guarded("on_deactivated", [&] {
      // The reverse order of on_activated(): the ports are deactivated before the callback, so
      // this is done even when onDeactivated() throws.
      m_portAdmin->deactivatePorts();
      return onDeactivated(exec_handle);
    });
  }

  ReturnCode_t RTObject_impl::on_aborting(UniqueId exec_handle)
  {
    RTC_TRACE(("on_aborting(%d)", exec_handle));
    return guarded("on_aborting", [&] { return onAborting(exec_handle); });
  }

  ReturnCode_t RTObject_impl::on_error(UniqueId exec_handle)
  {
    RTC_TRACE(("on_error(%d)", exec_handle));
    // The update below stands outside guarded(), so new parameter values reach a component in its
    // error state even when onError() throws.
    const ReturnCode_t ret = guarded("on_error", [&] { return onError(exec_handle); });
    m_configsets.update();
    return ret;
  }

  ReturnCode_t RTObject_impl::on_reset(UniqueId exec_handle)
  {
    RTC_TRACE(("on_reset(%d)", exec_handle));
    return guarded("on_reset", [&] { return onReset(exec_handle); });
  }

  // --- RTC::DataFlowComponentAction ---------------------------------------

  ReturnCode_t RTObject_impl::on_execute(UniqueId exec_handle)
  {
    RTC_PARANOID(("on_execute(%d)", exec_handle));
    return guarded("on_execute", [&] {
      // The modes are copied because onExecute() must run without m_portsMutex: a callback that
      // adds a port or calls setReadAll() would otherwise block on a mutex its own thread holds. A
      // mode changed in the callback takes effect at the next on_execute().
      bool readMode, writeMode;
      {
        std::lock_guard<std::mutex> guard(m_portsMutex);
        readMode = m_readAll;
        writeMode = m_writeAll;
      }
      if (readMode)
        readAll();
      // Inputs are read before and outputs written after the callback. The results of readAll()
      // and writeAll() are dropped, and the context sees only the code of onExecute(). If the
      // callback throws, nothing is written.
      const ReturnCode_t ret = onExecute(exec_handle);
      if (writeMode)
        writeAll();
      return ret;
    });
  }

  ReturnCode_t RTObject_impl::on_state_update(UniqueId exec_handle)
  {
    RTC_PARANOID(("on_state_update(%d)", exec_handle));
    return guarded("on_state_update", [&] {
      // onStateUpdate() still works with the values before the update; when it throws, the update
      // is left out.
      const ReturnCode_t ret = onStateUpdate(exec_handle);
      m_configsets.update();
      return ret;
    });
  }

  ReturnCode_t RTObject_impl::on_rate_changed(UniqueId exec_handle)
  {
    RTC_TRACE(("on_rate_changed(%d)", exec_handle));
    return guarded("on_rate_changed", [&] { return onRateChanged(exec_handle); });
  }

  // --- life cycle ---------------------------------------------------------

  std::string RTObject_impl::contextRate()
  {
    // The rate stays text, because initialize() puts it into the context's arguments as well as
    // converting it to a number.
    std::string configured = propertyValue(keyContextRate);
    // The qualified name selects the check in detail; without it this method would be named.
    if (detail::contextRate(configured))
      return configured;
    // The manager's default for the same key replaces a rate that fails the check, so a bad
    // setting costs a warning and not the component.
    std::string fallback = detail::managerDefaults().getProperty(keyContextRate);
    RTC_WARN_STR(keyContextRate << " \"" << configured
                                << "\" is not a rate of at least one per day and at most "
                                << static_cast<long long>(detail::maxContextRate)
                                << " per second; using " << fallback);
    return fallback;
  }

  // Creates the context, binds the component to it, runs on_initialize() and starts the owned
  // contexts. m_created stays true until on_initialize() has succeeded, and as long as it is true
  // exit() and finalize() answer PRECONDITION_NOT_MET. After a failure the context is therefore
  // released by the destructor.
  ReturnCode_t RTObject_impl::initialize()
  {
    RTC_TRACE(("initialize()"));
    // A second initialize would create a second owned context and run
    // onInitialize again.
    if (!m_created)
      return PRECONDITION_NOT_MET;
    if (m_pManager == nullptr)
      {
        RTC_ERROR(("initialize(): no manager to create the execution context"));
        return RTC_ERROR;
      }
    const std::string ecType = propertyValue(keyContextType);
    const std::string ecRate = contextRate();
    // Type and rate travel in one string: type "Periodic" and rate "1000" give
    // "Periodic?rate=1000".
    ExecutionContextBase* ec = m_pManager->createContext((ecType + "?rate=" + ecRate).c_str());
    if (ec == nullptr)
      {
        RTC_ERROR_STR("initialize(): cannot create an execution context of type \"" << ecType
                                                                                    << "\"");
        return RTC_ERROR;
      }
    // atof() reports no errors, so it relies on contextRate() having checked the configured text.
    ec->set_rate(std::atof(ecRate.c_str()));
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      // Recorded before the steps that can still fail, so that finalizeContexts() finds the
      // context after an early return too.
      m_contexts->created.push_back(ec);
    }
    ExecutionContextService_var ecRef = ExecutionContextService::_duplicate(ec->getObjRef());
    if (CORBA::is_nil(ecRef))
      {
        RTC_ERROR(("initialize(): the execution context has no object reference"));
        return RTC_ERROR;
      }
    // bindContext() is what fills the owned slots, so they are read after this call. The slot
    // mutex is not held here, because bindContext() takes it.
    ec->bindComponent(this);

    std::vector<ExecutionContextService_var> owned;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      owned = m_contexts->owned;
    }
    // all_of() is also true for an empty list, so this covers both no slot and only free slots.
    if (std::all_of(owned.begin(), owned.end(), isNil))
      return PRECONDITION_NOT_MET;

    const ReturnCode_t ret = on_initialize();
    if (ret != RTC_OK)
      return ret;
    // From here on a further initialize() is refused and exit() is accepted.
    m_created = false;
    for (const ExecutionContextService_var& context : owned)
      {
        if (isNil(context))
          continue;
        try
          {
            context->start();
          }
        catch (const CORBA::SystemException& e)
          {
            // A context that does not start is only logged: the remaining ones are still started
            // and initialize() succeeds.
            RTC_ERROR_STR("initialize(): start() of an owned context failed: " << e._name());
          }
      }
    return RTC_OK;
  }

  ReturnCode_t RTObject_impl::finalize()
  {
    RTC_TRACE(("finalize()"));
    // Meant to be reached through exit(), which sets m_exiting. A direct call before that is
    // refused.
    if (m_created || !m_exiting)
      return PRECONDITION_NOT_MET;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      std::vector<ExecutionContextService_var>& slots = m_contexts->participating;
      // Contexts that still hold this component forbid finalization; exit() has freed these slots
      // in leaveContexts().
      if (!std::all_of(slots.begin(), slots.end(), isNil))
        return PRECONDITION_NOT_MET;
      slots.clear();
    }
    const ReturnCode_t ret = on_finalize();
    // Runs whatever onFinalize() returned, so a failing callback does not keep ports and contexts
    // alive. Its code is still the result.
    shutdown();
    return ret;
  }

  ReturnCode_t RTObject_impl::exit()
  {
    RTC_TRACE(("exit()"));
    if (m_created)
      return PRECONDITION_NOT_MET;
    // The exchange lets one caller through. Later or simultaneous calls get RTC_OK at once and do
    // not wait for the finalization to end.
    if (m_exiting.exchange(true))
      return RTC_OK;
    leaveContexts();
    return finalize();
  }

  // Deactivates this component in every context it belongs to, stops the
  // contexts it owns and leaves the ones it joined. A context that cannot
  // be reached, or does not detach this component when asked, is forgotten
  // here, so that a dead peer never keeps this component from finalizing.
  void RTObject_impl::leaveContexts()
  {
    // Works on copies, since a context may call back into detach_context() while it removes this
    // component, and that method takes the same mutex.
    std::vector<ExecutionContextService_var> owned, participating;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      owned = m_contexts->owned;
      participating = m_contexts->participating;
    }
    for (const ExecutionContextService_var& ec : owned)
      {
        if (isNil(ec))
          continue;
        try
          {
            // A context that no longer exists is skipped without a warning; one that fails during
            // the calls is logged, and the loop goes on with the next.
            if (ec->_non_existent())
              continue;
            ec->deactivate_component(m_objref.in());
            ec->stop();
          }
        catch (const CORBA::SystemException& e)
          {
            RTC_WARN_STR("exit(): an owned context failed: " << e._name());
          }
      }
    // The contexts this component only joined keep running for their
    // owners: they are neither stopped nor otherwise changed.
    for (const ExecutionContextService_var& ec : participating)
      {
        if (isNil(ec))
          continue;
        try
          {
            if (!ec->_non_existent())
              {
                ec->deactivate_component(m_objref.in());
                // A context that answers with detach_context() frees the slot itself; the loop at
                // the end does it for those that do not.
                ec->remove_component(m_objref.in());
              }
          }
        catch (const CORBA::SystemException& e)
          {
            RTC_WARN_STR("exit(): leaving a context failed: " << e._name());
          }
      }
    // Taken again only after the remote calls. The slots become nil but are not erased, which is
    // the state finalize() checks for.
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    for (ExecutionContextService_var& slot : m_contexts->participating)
      slot = ExecutionContextService::_nil();
  }

  // Takes the component apart from the outside in: ports first, then the contexts, the
  // configuration object and the component's own servant. The manager is told last, when the
  // component can no longer be reached through the POA.
  void RTObject_impl::shutdown()
  {
    RTC_TRACE(("shutdown()"));
    finalizePorts();
    finalizeContexts();
    m_pSdoConfigImpl->deactivate();
    deactivateServant();
    if (m_pManager != nullptr)
      m_pManager->notifyFinalized(this);
  }

  void RTObject_impl::finalizePorts()
  {
    RTC_TRACE(("finalizePorts()"));
    m_portAdmin->finalizePorts();
    std::lock_guard<std::mutex> guard(m_portsMutex);
    // The lists hold plain pointers to ports owned elsewhere. Emptying them means that a later
    // readAll() or writeAll() has nothing to touch.
    m_inports.clear();
    m_outports.clear();
  }

  // Stops every context this component created, removes it from its POA
  // and gives up this component's reference; the context is destroyed once
  // no request runs on it any more.
  void RTObject_impl::finalizeContexts()
  {
    std::vector<ExecutionContextBase*> created;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      // Swapping the list out under the lock makes this method repeatable: each context is
      // released by one call, and the destructor's call after shutdown() finds nothing.
      created.swap(m_contexts->created);
      for (ExecutionContextService_var& slot : m_contexts->owned)
        slot = ExecutionContextService::_nil();
    }
    for (ExecutionContextBase* ec : created)
      {
        // stop() runs without the slot mutex, as a context's thread may be inside a method that
        // needs it.
        ec->stop();
        try
          {
            // Expects the context to be active in this component's POA. If it is not, the POA
            // throws one of its user exceptions, which is why the handler catches CORBA::Exception
            // and not just system exceptions.
            PortableServer::ObjectId_var id = m_pPOA->reference_to_id(ec->getObjRef());
            m_pPOA->deactivate_object(id.in());
          }
        catch (const CORBA::Exception& e)
          {
            RTC_WARN_STR("cannot deactivate an execution context: " << e._name());
          }
        // Reached after a failed deactivation too, so the reference is given up either way.
        ec->_remove_ref();
      }
  }

  // True when the context is in an owned or a participating slot. It tells of membership only and
  // does not ask whether the context is running.
  CORBA::Boolean RTObject_impl::is_alive(ExecutionContext_ptr exec_context)
  {
    RTC_TRACE(("is_alive()"));
    std::vector<ExecutionContextService_var> contexts;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      contexts = m_contexts->owned;
      contexts.insert(contexts.end(), m_contexts->participating.begin(),
                      m_contexts->participating.end());
    }
    return std::any_of(
      contexts.begin(), contexts.end(),
      [&](const ExecutionContextService_var& ec) { return sameObject(ec.in(), exec_context); });
  }

  // --- contexts and handles -----------------------------------------------

  ExecutionContext_ptr RTObject_impl::get_context(UniqueId exec_handle)
  {
    RTC_TRACE(("get_context(%d)", exec_handle));
    // Negative handles are refused before the conversion to an unsigned index, which would turn
    // them into huge values.
    if (exec_handle < 0)
      return ExecutionContext::_nil();
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    const bool own = exec_handle < ECOTHER_OFFSET;
    const std::vector<ExecutionContextService_var>& slots =
      own ? m_contexts->owned : m_contexts->participating;
    // Handle 2 means owned slot 2, and ECOTHER_OFFSET + 2 means participating slot 2.
    const std::size_t index = own ? exec_handle : exec_handle - ECOTHER_OFFSET;
    if (index >= slots.size())
      return ExecutionContext::_nil();
    // A free slot gives nil, just like an index past the end. The caller owns the returned
    // reference.
    return ExecutionContext::_duplicate(slots[index].in());
  }

  ExecutionContextList* RTObject_impl::get_owned_contexts()
  {
    RTC_TRACE(("get_owned_contexts()"));
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    return toContextList(m_contexts->owned);
  }

  ExecutionContextList* RTObject_impl::get_participating_contexts()
  {
    RTC_TRACE(("get_participating_contexts()"));
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    return toContextList(m_contexts->participating);
  }

  // The inverse of get_context(), with -1 for a context in neither list. The owned slots are
  // searched first, so a context found in both gets its owned handle.
  ExecutionContextHandle_t RTObject_impl::get_context_handle(ExecutionContext_ptr cxt)
  {
    RTC_TRACE(("get_context_handle()"));
    std::vector<ExecutionContextService_var> owned, participating;
    {
      std::lock_guard<std::mutex> guard(m_contexts->mutex);
      owned = m_contexts->owned;
      participating = m_contexts->participating;
    }
    for (std::size_t i = 0; i < owned.size(); ++i)
      if (sameObject(owned[i].in(), cxt))
        return static_cast<ExecutionContextHandle_t>(i);
    for (std::size_t i = 0; i < participating.size(); ++i)
      if (sameObject(participating[i].in(), cxt))
        return static_cast<ExecutionContextHandle_t>(ECOTHER_OFFSET + i);
    return -1;
  }

  namespace
  {
    // Puts ec into the first free slot (or a new one); its index.
    std::size_t occupySlot(std::vector<ExecutionContextService_var>& slots,
                           ExecutionContextService_ptr ec)
    {
      // Filling gaps first keeps the lists short and leaves the other handles unchanged: with {A,
      // nil, C} a new D gets index 1. A freed handle can thus name a different context later. The
      // slot takes over the reference in ec without duplicating it, so the caller must not release
      // it. The caller holds the slot mutex.
      auto free = std::find_if(slots.begin(), slots.end(), isNil);
      if (free == slots.end())
        {
          slots.push_back(ec);
          return slots.size() - 1;
        }
      *free = ec;
      return static_cast<std::size_t>(free - slots.begin());
    }
  } // namespace

  UniqueId RTObject_impl::attach_context(ExecutionContext_ptr exec_context)
  {
    RTC_TRACE(("attach_context()"));
    ExecutionContextService_ptr ecs = asContextService(exec_context);
    if (CORBA::is_nil(ecs))
      return -1;
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    // The offset keeps these handles apart from those of bindContext(), which start at 0.
    return static_cast<UniqueId>(ECOTHER_OFFSET + occupySlot(m_contexts->participating, ecs));
  }

  ReturnCode_t RTObject_impl::detach_context(UniqueId exec_handle)
  {
    RTC_TRACE(("detach_context(%d)", exec_handle));
    // Handles of owned contexts cannot be detached here; their slots are cleared in
    // finalizeContexts().
    if (exec_handle < ECOTHER_OFFSET)
      return BAD_PARAMETER;
    const std::size_t index = exec_handle - ECOTHER_OFFSET;
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    std::vector<ExecutionContextService_var>& slots = m_contexts->participating;
    if (index >= slots.size() || isNil(slots[index]))
      return BAD_PARAMETER;
    // Setting nil releases the reference but keeps the slot, so contexts behind it keep their
    // handles. Erasing it would shift them all by one.
    slots[index] = ExecutionContextService::_nil();
    return RTC_OK;
  }

  // Works like attach_context() but on the owned slots, so the handle is the plain index. A
  // context bound here is one that initialize() starts and exit() stops.
  UniqueId RTObject_impl::bindContext(ExecutionContext_ptr exec_context)
  {
    RTC_TRACE(("bindContext()"));
    ExecutionContextService_ptr ecs = asContextService(exec_context);
    if (CORBA::is_nil(ecs))
      return -1;
    std::lock_guard<std::mutex> guard(m_contexts->mutex);
    return static_cast<UniqueId>(occupySlot(m_contexts->owned, ecs));
  }

  ExecutionContext_ptr RTObject_impl::getExecutionContext(UniqueId ec_id)
  {
    return get_context(ec_id);
  }

  double RTObject_impl::getExecutionRate(UniqueId ec_id)
  {
    // The _var releases the reference that get_context() duplicated. The slot mutex is free again
    // by then, so the call to the context below runs unlocked.
    ExecutionContext_var ec = get_context(ec_id);
    if (CORBA::is_nil(ec))
      return -1.0;
    return ec->get_rate();
  }

  ReturnCode_t RTObject_impl::setExecutionRate(UniqueId ec_id, double rate)
  {
    ExecutionContext_var ec = get_context(ec_id);
    if (CORBA::is_nil(ec))
      return BAD_PARAMETER;
    return ec->set_rate(rate);
  }

  bool RTObject_impl::isOwnExecutionContext(UniqueId ec_id)
  {
    // Judges the handle by its range alone; the slot may be free or not exist.
    return ec_id >= 0 && ec_id < ECOTHER_OFFSET;
  }

  ReturnCode_t RTObject_impl::activate(UniqueId ec_id)
  {
    ExecutionContext_var ec = get_context(ec_id);
    if (CORBA::is_nil(ec))
      return BAD_PARAMETER;
    // Only asks the context. on_activated() is not called from here, so success does not mean that
    // onActivated() has run.
    return ec->activate_component(m_objref.in());
  }

  ReturnCode_t RTObject_impl::deactivate(UniqueId ec_id)
  {
    ExecutionContext_var ec = get_context(ec_id);
    if (CORBA::is_nil(ec))
      return BAD_PARAMETER;
    return ec->deactivate_component(m_objref.in());
  }

  ReturnCode_t RTObject_impl::reset(UniqueId ec_id)
  {
    ExecutionContext_var ec = get_context(ec_id);
    if (CORBA::is_nil(ec))
      return BAD_PARAMETER;
    return ec->reset_component(m_objref.in());
  }

  // --- RTC::RTObject ------------------------------------------------------

  ComponentProfile* RTObject_impl::get_component_profile()
  {
    RTC_TRACE(("get_component_profile()"));
    // Held in a _var so that an exception on the way frees the half-filled profile.
    ComponentProfile_var profile = new ComponentProfile;
    {
      // One lock spans all the reads, so a concurrent setProperties() cannot mix old and new
      // values. propertyValue() cannot be used inside, because it takes the same mutex.
      std::lock_guard<std::mutex> guard(m_propertiesMutex);
      // The string member takes ownership of a char*, so it gets a copy made with the CORBA
      // allocator.
      profile->instance_name = CORBA::string_dup(m_properties[keyInstanceName].c_str());
      profile->type_name = CORBA::string_dup(m_properties[keyTypeName].c_str());
      profile->description = CORBA::string_dup(m_properties[keyDescription].c_str());
      profile->version = CORBA::string_dup(m_properties[keyVersion].c_str());
      profile->vendor = CORBA::string_dup(m_properties[keyVendor].c_str());
      profile->category = CORBA::string_dup(m_properties[keyCategory].c_str());
      NVUtil::copyFromProperties(profile->properties, m_properties);
    }
    // Asked for after the property lock is released, so no port code runs under it.
    PortProfileList_var ports = m_portAdmin->getPortProfileList();
    // in() passes a const reference, so the list is copied and the _var still frees its own.
    profile->port_profiles = ports.in();
    profile->parent = ::RTC::RTObject::_nil();
    return profile._retn();
  }

  PortServiceList* RTObject_impl::get_ports()
  {
    RTC_TRACE(("get_ports()"));
    return m_portAdmin->getPortServiceList();
  }

  // --- SDOPackage::SDO ----------------------------------------------------

  SDOPackage::OrganizationList* RTObject_impl::get_owned_organizations()
  {
    RTC_TRACE(("get_owned_organizations()"));
    // An empty list, as CORBA does not allow a null pointer for a returned sequence.
    return new SDOPackage::OrganizationList;
  }

  char* RTObject_impl::get_sdo_id()
  {
    RTC_TRACE(("get_sdo_id()"));
    // The receiver frees the string with the CORBA allocator, so a pointer into a std::string
    // would not do.
    return CORBA::string_dup(propertyValue(keyInstanceName).c_str());
  }

  char* RTObject_impl::get_sdo_type()
  {
    RTC_TRACE(("get_sdo_type()"));
    // Peers read the component's description as its SDO type.
    return CORBA::string_dup(propertyValue(keyDescription).c_str());
  }

  SDOPackage::DeviceProfile* RTObject_impl::get_device_profile()
  {
    RTC_TRACE(("get_device_profile()"));
    // A copy on the heap, because the receiver of the result deletes it.
    return new SDOPackage::DeviceProfile(m_pSdoConfigImpl->getDeviceProfile());
  }

  SDOPackage::ServiceProfileList* RTObject_impl::get_service_profiles()
  {
    RTC_TRACE(("get_service_profiles()"));
    return new SDOPackage::ServiceProfileList;
  }

  SDOPackage::ServiceProfile* RTObject_impl::get_service_profile(const char* id)
  {
    RTC_TRACE(("get_service_profile()"));
    // A null id and an unknown id raise different exceptions, so a caller can tell misuse from
    // absence.
    if (id == nullptr)
      throw SDOPackage::InvalidParameter("get_service_profile(): null id");
    // No service provider is offered, so every id is unknown.
    throw SDOPackage::InternalError("get_service_profile(): unknown id");
  }

  SDOPackage::SDOService_ptr RTObject_impl::get_sdo_service(const char* id)
  {
    RTC_TRACE(("get_sdo_service()"));
    if (id == nullptr)
      throw SDOPackage::InvalidParameter("get_sdo_service(): null id");
    throw SDOPackage::InternalError("get_sdo_service(): unknown id");
  }

  SDOPackage::Configuration_ptr RTObject_impl::get_configuration()
  {
    RTC_TRACE(("get_configuration()"));
    // The receiver releases what it gets, so it is given a reference of its own and m_pSdoConfig
    // stays valid.
    return ::SDOPackage::Configuration::_duplicate(m_pSdoConfig.in());
  }

  SDOPackage::Monitoring_ptr RTObject_impl::get_monitoring()
  {
    RTC_TRACE(("get_monitoring()"));
    throw SDOPackage::InterfaceNotImplemented("get_monitoring(): not implemented");
  }

  SDOPackage::OrganizationList* RTObject_impl::get_organizations()
  {
    RTC_TRACE(("get_organizations()"));
    return new SDOPackage::OrganizationList(m_pSdoConfigImpl->getOrganizations());
  }

  SDOPackage::NVList* RTObject_impl::get_status_list()
  {
    RTC_TRACE(("get_status_list()"));
    return new SDOPackage::NVList;
  }

  CORBA::Any* RTObject_impl::get_status(const char* name)
  {
    RTC_TRACE(("get_status()"));
    // Consistent with get_status_list(), which offers no names, so no name can be found here.
    throw SDOPackage::InvalidParameter("get_status(): no such status");
  }

  // --- local API ----------------------------------------------------------

  std::string RTObject_impl::propertyValue(const std::string& key) const
  {
    // Returns a copy, which callers can use after the lock is gone. It must not be called with
    // m_propertiesMutex held, since a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_properties[key];
  }

  // Copies the profile values out of the tree, so the const char* getters have stable strings to
  // point at. The caller must hold m_propertiesMutex.
  void RTObject_impl::refreshProfileStrings()
  {
    ProfileStrings& p = *m_profileStrings;
    p.instanceName = m_properties[keyInstanceName];
    p.typeName = m_properties[keyTypeName];
    p.description = m_properties[keyDescription];
    p.version = m_properties[keyVersion];
    p.vendor = m_properties[keyVendor];
    p.category = m_properties[keyCategory];
  }

  const char* RTObject_impl::getInstanceName()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    // The lock covers only the fetching of the pointer; the text belongs to the component and must
    // not be freed. The other profile getters work the same way.
    return m_profileStrings->instanceName.c_str();
  }

  void RTObject_impl::setInstanceName(const char* instance_name)
  {
    {
      std::lock_guard<std::mutex> guard(m_propertiesMutex);
      m_properties[keyInstanceName] = instance_name;
      refreshProfileStrings();
    }
    // Later log lines carry the instance name. The logger is not covered by m_propertiesMutex, so
    // it is renamed after the lock.
    rtclog.setName(instance_name);
  }

  const char* RTObject_impl::getTypeName()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_profileStrings->typeName.c_str();
  }

  const char* RTObject_impl::getDescription()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_profileStrings->description.c_str();
  }

  const char* RTObject_impl::getVersion()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_profileStrings->version.c_str();
  }

  const char* RTObject_impl::getVendor()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_profileStrings->vendor.c_str();
  }

  const char* RTObject_impl::getCategory()
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    return m_profileStrings->category.c_str();
  }

  std::vector<std::string> RTObject_impl::getNamingNames()
  {
    return coil::split(propertyValue(keyNamingNames), ",", true);
  }

  void RTObject_impl::setObjRef(const RTObject_ptr rtobj)
  {
    // Takes its own reference, so the caller keeps and releases the one passed in. The previous
    // m_objref is released by the assignment.
    m_objref = ::RTC::RTObject::_duplicate(rtobj);
  }

  RTObject_ptr RTObject_impl::getObjRef() const
  {
    // Borrowed, unlike the result of get_configuration(): a caller that keeps or releases it has
    // to duplicate it first.
    return m_objref.in();
  }

  void RTObject_impl::setProperties(const coil::Properties& prop)
  {
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    // Merges into the existing tree, so keys missing in prop keep their values. The cached strings
    // follow under the same lock, so a getter never sees them lag behind this merge.
    m_properties << prop;
    refreshProfileStrings();
  }

  coil::Properties& RTObject_impl::getProperties()
  {
    return m_properties;
  }

  void RTObject_impl::updateParameters(const char* config_set)
  {
    m_configsets.update(config_set);
  }

  // --- ports --------------------------------------------------------------

  bool RTObject_impl::addPort(PortBase& port)
  {
    RTC_TRACE(("addPort(PortBase&)"));
    // Set before registration, so a port reachable through the port list already knows its owner.
    // The overload for a PortService_ptr sets none.
    port.setOwner(getObjRef());
    return m_portAdmin->addPort(port);
  }

  bool RTObject_impl::addPort(PortService_ptr port)
  {
    RTC_TRACE(("addPort(PortService_ptr)"));
    return m_portAdmin->addPort(port);
  }

  // Merges the common data-port node of that kind into the port's own node
  // and returns a copy of the result.
  coil::Properties RTObject_impl::dataPortProperties(const char* kind, const char* name)
  {
    // For kind "inport" and name "in" the port's own node is "port.inport.in" and the common one
    // "port.inport.dataport".
    const std::string prefix = std::string("port.") + kind + ".";
    std::lock_guard<std::mutex> guard(m_propertiesMutex);
    // A reference into the tree, so the merged settings stay there and also show up in the
    // component profile. The returned copy lets init() work without the lock.
    coil::Properties& node = m_properties.getNode(prefix + name);
    node << m_properties.getNode(prefix + "dataport");
    return node;
  }

  bool RTObject_impl::addInPort(const char* name, InPortBase& inport)
  {
    RTC_TRACE(("addInPort(%s)", name));
    coil::Properties prop = dataPortProperties("inport", name);
    // A refused port is neither initialised nor listed, so the caller can discard it.
    if (!addPort(inport))
      {
        RTC_ERROR(("addInPort(%s): a port of that name exists", name));
        return false;
      }
    inport.init(prop);
    std::lock_guard<std::mutex> guard(m_portsMutex);
    // Listed last, so readAll() does not meet a port before init(). Only the address is stored:
    // the port has to stay alive until removeInPort() or finalizePorts() drops it.
    m_inports.push_back(&inport);
    return true;
  }

  bool RTObject_impl::addOutPort(const char* name, OutPortBase& outport)
  {
    RTC_TRACE(("addOutPort(%s)", name));
    coil::Properties prop = dataPortProperties("outport", name);
    if (!addPort(outport))
      {
        RTC_ERROR(("addOutPort(%s): a port of that name exists", name));
        return false;
      }
    outport.init(prop);
    std::lock_guard<std::mutex> guard(m_portsMutex);
    // The same order as for input ports: writeAll() sees the port only once it is initialised.
    m_outports.push_back(&outport);
    return true;
  }

  void RTObject_impl::registerPort(PortBase& port)
  {
    // The registerXxx() methods return nothing, so the log is the only trace of a failure; code
    // that has to react uses addXxx() instead.
    if (!addPort(port))
      RTC_ERROR(("addPort(PortBase&) failed."));
  }

  void RTObject_impl::registerPort(PortService_ptr port)
  {
    if (!addPort(port))
      RTC_ERROR(("addPort(PortService_ptr) failed."));
  }

  void RTObject_impl::registerInPort(const char* name, InPortBase& inport)
  {
    if (!addInPort(name, inport))
      RTC_ERROR(("addInPort(%s) failed.", name));
  }

  void RTObject_impl::registerOutPort(const char* name, OutPortBase& outport)
  {
    if (!addOutPort(name, outport))
      RTC_ERROR(("addOutPort(%s) failed.", name));
  }

  // Leaves the lists behind readAll() and writeAll() alone. Data ports go through removeInPort()
  // or removeOutPort(), or their addresses would stay listed.
  bool RTObject_impl::removePort(PortBase& port)
  {
    RTC_TRACE(("removePort(PortBase&)"));
    return m_portAdmin->removePort(port);
  }

  bool RTObject_impl::removePort(PortService_ptr port)
  {
    RTC_TRACE(("removePort(PortService_ptr)"));
    return m_portAdmin->removePort(port);
  }

  bool RTObject_impl::removeInPort(InPortBase& port)
  {
    RTC_TRACE(("removeInPort()"));
    {
      std::lock_guard<std::mutex> guard(m_portsMutex);
      // Taken off the list before the port is removed, so a readAll() that starts later does not
      // pick it up. A port that is not listed changes nothing here.
      m_inports.erase(std::remove(m_inports.begin(), m_inports.end(), &port), m_inports.end());
    }
    return removePort(port);
  }

  bool RTObject_impl::removeOutPort(OutPortBase& port)
  {
    RTC_TRACE(("removeOutPort()"));
    {
      std::lock_guard<std::mutex> guard(m_portsMutex);
      m_outports.erase(std::remove(m_outports.begin(), m_outports.end(), &port), m_outports.end());
    }
    return removePort(port);
  }

  namespace
  {
    // Runs transfer on every port; without completion the first failure
    // ends the batch. True if every transfer that ran succeeded.
    template <class Port, class Transfer>
    bool transferAll(const std::vector<Port*>& ports, bool completion, Transfer transfer)
    {
      // Stays true for an empty list. With three ports of which the second fails, the third is
      // still served when completion is set and skipped when it is not; the result is false in
      // both cases.
      bool all = true;
      for (Port* port : ports)
        {
          if (transfer(*port))
            continue;
          all = false;
          if (!completion)
            break;
        }
      return all;
    }
  } // namespace

  bool RTObject_impl::readAll()
  {
    RTC_TRACE(("readAll()"));
    std::vector<InPortBase*> ports;
    bool completion;
    {
      std::lock_guard<std::mutex> guard(m_portsMutex);
      // Copies the addresses, so port.read() runs without m_portsMutex and code called from it may
      // add or remove ports. Such changes count from the next readAll().
      ports = m_inports;
      completion = m_readAllCompletion;
    }
    return transferAll(ports, completion, [](InPortBase& port) { return port.read(); });
  }

  bool RTObject_impl::writeAll()
  {
    RTC_TRACE(("writeAll()"));
    std::vector<OutPortBase*> ports;
    bool completion;
    {
      std::lock_guard<std::mutex> guard(m_portsMutex);
      // Copied for the same reason as in readAll(): a write can take long or call back into the
      // component.
      ports = m_outports;
      completion = m_writeAllCompletion;
    }
    return transferAll(ports, completion, [](OutPortBase& port) { return port.write(); });
  }

  void RTObject_impl::setReadAll(bool read, bool completion)
  {
    // Both flags change under one lock. read decides whether on_execute() calls readAll(), while
    // completion also governs readAll() when it is called directly.
    std::lock_guard<std::mutex> guard(m_portsMutex);
    m_readAll = read;
    m_readAllCompletion = completion;
  }

  void RTObject_impl::setWriteAll(bool write, bool completion)
  {
    // As in setReadAll(), write affects only on_execute(); a direct writeAll() works with it off
    // and still follows completion.
    std::lock_guard<std::mutex> guard(m_portsMutex);
    m_writeAll = write;
    m_writeAllCompletion = completion;
  }
} // namespace RTC
