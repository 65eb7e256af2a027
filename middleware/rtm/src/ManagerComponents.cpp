// The components' life cycle: creation, registration, deletion, and the
// maintenance thread that deletes finalised components.
#include "detail/ManagerImpl.h"

#include <rtm/CaughtException.h>
#include <rtm/RTObject.h>

#include "detail/ComponentArguments.h"

#include <coil/stringutil.h>

#include <algorithm>

namespace RTC
{
  namespace
  {
    // How long a deleted component may stay in use by requests still
    // running in it before the manager gives up and leaves its destruction
    // to the end of the shut-down.
    const std::chrono::seconds releaseTimeout(10);
    const std::chrono::milliseconds releasePoll(5);

    // A positive number of seconds from the configuration, else `fallback`.
    std::chrono::milliseconds durationSetting(const std::string& text, double fallback)
    {
      double value = fallback;
      if (!coil::stringTo(value, text.c_str()) || value <= 0.0)
        value = fallback;
      return std::chrono::milliseconds(static_cast<long long>(value * 1000.0));
    }
  } // namespace

  RTObject_impl* Manager::createComponent(const char* comp_args)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    std::string text = comp_args ? comp_args : "";
    RTC_TRACE_STR("Manager::createComponent(" << text << ")");
    if (d.shutdownStarted())
      {
        RTC_WARN_STR("Not creating \"" << text << "\": the manager is shutting down.");
        return nullptr;
      }

    detail::ComponentArguments args = detail::parseComponentArguments(text);
    if (!args.ok)
      {
        RTC_ERROR_STR("Invalid arguments for createComponent: " << args.error);
        return nullptr;
      }
    std::unique_lock<std::recursive_mutex> creation(d.creationMutex);
    FactoryBase* factory = d.findFactory(args.id);
    if (factory == nullptr)
      {
        // The listing may take seconds: other creations go on meanwhile.
        creation.unlock();
        const bool loaded = d.loadModuleOf(args.id);
        creation.lock();
        if (loaded)
          factory = d.findFactory(args.id);
      }
    if (factory == nullptr)
      {
        RTC_ERROR_STR("Factory not found: " << args.id.getProperty("implementation_id"));
        return nullptr;
      }

    coil::Properties prop = factory->profile();
    d.inheritManagerKeys(prop);

    RTObject_impl* comp = factory->create(this);
    if (comp == nullptr)
      {
        RTC_ERROR_STR("RTC creation failed: " << args.id.getProperty("implementation_id"));
        return nullptr;
      }
    d.registry.addCreated(comp, factory, comp->getInstanceName());

    prop << args.settings;
    comp->setProperties(prop);
    try
      {
        d.configureComponent(comp);
      }
    catch (const detail::StartupError& e)
      {
        RTC_ERROR_STR("RTC creation failed: " << e.what());
        d.registry.keep(comp);
        return nullptr;
      }
    d.registry.describe(comp, comp->getInstanceName(),
                        comp->getProperties().getProperty("exec_cxt.periodic.type"));
    creation.unlock();

    ReturnCode_t result = RTC_ERROR;
    try
      {
        result = comp->initialize();
      }
    catch (...)
      {
        RTC_ERROR_STR("initialize() of " << comp->getInstanceName() << " threw "
                                         << caughtExceptionText());
        result = RTC_ERROR;
      }
    if (result != RTC_OK)
      {
        RTC_ERROR_STR("RTC initialization failed: " << comp->getInstanceName());
        try
          {
            comp->exit();
          }
        catch (...)
          {
            RTC_WARN_STR("exit() of " << comp->getInstanceName() << " threw "
                                      << caughtExceptionText());
          }
        d.registry.keep(comp);
        return nullptr;
      }

    registerComponent(comp);
    RTC_INFO_STR("RTC created: " << comp->getInstanceName());
    return comp;
  }

  bool Manager::registerComponent(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    if (comp == nullptr)
      return false;
    if (!d.registry.enlist(comp))
      return false;
    if (d.naming)
      for (const std::string& name : comp->getNamingNames())
        d.naming->bindObject(name, comp->getObjRef());
    return true;
  }

  bool Manager::unregisterComponent(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    if (!d.registry.delist(comp))
      return false;
    if (d.naming)
      for (const std::string& name : comp->getNamingNames())
        d.naming->unbindObject(name);
    return true;
  }

  RTObject_impl* Manager::getComponent(const char* instance_name)
  {
    if (instance_name == nullptr)
      return nullptr;
    RTObject_impl* found = nullptr;
    m_impl->registry.visitListed([&](RTObject_impl* comp) {
      if (found == nullptr && std::string(comp->getInstanceName()) == instance_name)
        found = comp;
    });
    return found;
  }

  std::vector<RTObject_impl*> Manager::getComponents()
  {
    return m_impl->registry.listed();
  }

  void Manager::notifyFinalized(RTObject_impl* comp)
  {
    m_impl->registry.queueFinalised(comp);
  }

  void Manager::cleanupComponent(RTObject_impl* comp)
  {
    unregisterComponent(comp);
  }

  void Manager::cleanupComponents()
  {
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> deletion(d.deletionMutex);
    bool deletedAny = false;
    while (RTObject_impl* comp = d.registry.takeQueued())
      {
        d.destroyComponent(comp);
        deletedAny = true;
      }
    if (deletedAny)
      d.shutdownIfNoComponents();
  }

  void Manager::deleteComponent(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    std::lock_guard<std::mutex> deletion(d.deletionMutex);
    if (comp == nullptr || !d.registry.knows(comp))
      {
        RTC_WARN(("deleteComponent: not a component of this manager."));
        return;
      }
    if (!d.registry.isFinalised(comp))
      {
        try
          {
            comp->exit();
          }
        catch (...)
          {
            RTC_WARN_STR("exit() of " << comp->getInstanceName() << " threw "
                                      << caughtExceptionText());
          }
      }
    d.destroyComponent(comp);
    d.shutdownIfNoComponents();
  }

  void Manager::deleteComponent(const char* instance_name)
  {
    RTObject_impl* comp = getComponent(instance_name);
    if (comp == nullptr)
      {
        Logger& rtclog = m_impl->rtclog;
        RTC_WARN_STR("deleteComponent: no component \"" << (instance_name ? instance_name : "")
                                                        << "\".");
        return;
      }
    deleteComponent(comp);
  }

  // A deactivated servant is released by the POA once the last request
  // running in it has returned; only then may it be deleted. The servant
  // starts with one reference (ours) and the POA holds one while active.
  bool Manager::Impl::waitUntilReleased(RTObject_impl* comp)
  {
    auto deadline = std::chrono::steady_clock::now() + releaseTimeout;
    while (comp->_refcount_value() > 1)
      {
        if (std::chrono::steady_clock::now() >= deadline)
          return false;
        std::this_thread::sleep_for(releasePoll);
      }
    return true;
  }

  // Unregisters the component and destroys it through its factory when it
  // is finalised and no longer served; otherwise keeps it for the end of
  // the shut-down. Called with deletionMutex held.
  void Manager::Impl::destroyComponent(RTObject_impl* comp)
  {
    self.unregisterComponent(comp);
    std::string name = comp->getInstanceName();
    if (!registry.isFinalised(comp) || !waitUntilReleased(comp))
      {
        RTC_WARN_STR("RTC " << name << " is still in use; it is destroyed at shut-down.");
        registry.keep(comp);
        return;
      }

    FactoryBase* factory = registry.forget(comp);
    if (factory == nullptr)
      {
        RTC_DEBUG_STR("RTC " << name << " was not created by the manager; its owner deletes it.");
        return;
      }
    factory->destroy(comp);
    RTC_INFO_STR("RTC deleted: " << name);
  }

  void Manager::Impl::shutdownIfNoComponents()
  {
    if (registry.noneListedOrQueued() &&
        detail::isYes(setting("manager.shutdown_on_nortcs"), true) && !isMaster())
      self.terminate();
  }

  // Deletes finalised components as soon as they are queued, keeps the
  // naming registrations alive and checks for the automatic shut-down.
  void Manager::Impl::maintain()
  {
    using Clock = std::chrono::steady_clock;
    using detail::isYes;
    const bool timerEnabled = isYes(config.getProperty("timer.enable"), true);
    const bool namingUpdates =
      naming && timerEnabled && isYes(config.getProperty("naming.update.enable"), true);
    const bool namingRebind = isYes(config.getProperty("naming.update.rebind"), false);
    const auto namingInterval = durationSetting(config.getProperty("naming.update.interval"), 10.0);
    const bool autoShutdown = timerEnabled && !isMaster() &&
                              isYes(config.getProperty("manager.shutdown_auto"), true) &&
                              isYes(config.getProperty("manager.shutdown_on_nortcs"), true);
    const auto autoShutdownInterval =
      durationSetting(config.getProperty("manager.auto_shutdown_duration"), 10.0);

    Clock::time_point nextNamingUpdate = Clock::now() + namingInterval;
    Clock::time_point nextAutoShutdownCheck = Clock::now() + autoShutdownInterval;
    Clock::time_point wakeAt = Clock::now();
    while (registry.waitForQueued(wakeAt))
      {
        if (registry.hasQueued())
          self.cleanupComponents();
        const Clock::time_point now = Clock::now();
        if (namingUpdates && now >= nextNamingUpdate)
          {
            naming->update(namingRebind);
            nextNamingUpdate = Clock::now() + namingInterval;
          }
        if (autoShutdown && now >= nextAutoShutdownCheck)
          {
            nextAutoShutdownCheck = now + autoShutdownInterval;
            if (registry.noneListed())
              self.terminate();
          }
        wakeAt = Clock::time_point::max();
        if (namingUpdates)
          wakeAt = std::min(wakeAt, nextNamingUpdate);
        if (autoShutdown)
          wakeAt = std::min(wakeAt, nextAutoShutdownCheck);
      }
  }

  void Manager::Impl::stopMaintenance()
  {
    registry.stopWaiting();
    if (maintenance.joinable() && maintenance.get_id() != std::this_thread::get_id())
      maintenance.join();
  }
} // namespace RTC
