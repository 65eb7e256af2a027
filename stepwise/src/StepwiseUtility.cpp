#include "stepwise/StepwiseUtility.h"

#include "detail/NamingBrowser.h"
#include "detail/StepwiseProfileKeys.h"

#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/SystemLogger.h>

#include <coil/stringutil.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace stepwise
{
  namespace
  {
    typedef std::chrono::steady_clock Clock;

    // The naming kind under which the middleware registers components.
    const char* const componentKind = "rtc";

    // Seconds during which a search that found no master is not repeated.
    const char* const searchIntervalKey = "stepwise.master_search_interval";
    const double defaultSearchIntervalSeconds = 1.0;

    // Built on first use, never at namespace scope: a middleware's logger
    // may build the manager, which must come from Manager::init with the
    // command line. Never destroyed: it is used until the process ends.
    RTC::Logger& utilityLogger()
    {
      static RTC::Logger* logger = new RTC::Logger("StepwiseUtility");
      return *logger;
    }

    // The master's service once found. It is never replaced or released
    // after that (callers borrow it, and releasing it at exit would outlive
    // the ORB), so a plain pointer guarded by the mutex suffices. Until
    // then, when the last search ended without one.
    struct MasterCache
    {
      std::mutex mutex;
      RTC::StepwiseExecutionContextService_ptr master =
        RTC::StepwiseExecutionContextService::_nil();
      bool missed = false;
      Clock::time_point lastMiss;
    };

    MasterCache& masterCache()
    {
      static MasterCache cache;
      return cache;
    }

    // The naming services that failed to be browsed since they last
    // answered: each failure is reported once, not on every search.
    struct UnreachableServers
    {
      std::mutex mutex;
      std::set<std::string> addresses;
    };

    UnreachableServers& unreachableServers()
    {
      static UnreachableServers servers;
      return servers;
    }

    void noteUnreachable(const std::string& address, const std::string& reason)
    {
      UnreachableServers& servers = unreachableServers();
      std::lock_guard<std::mutex> guard(servers.mutex);
      RTC::Logger& rtclog = utilityLogger();
      if (servers.addresses.insert(address).second)
        RTC_WARN_STR("naming service " << address
                                       << " skipped in the search for the master: " << reason);
    }

    void noteReachable(const std::string& address)
    {
      UnreachableServers& servers = unreachableServers();
      std::lock_guard<std::mutex> guard(servers.mutex);
      servers.addresses.erase(address);
    }

    // "stepwise.master_search_interval" of the manager's configuration,
    // read once; a value that is no number of seconds >= 0 is reported and
    // the default taken.
    Clock::duration searchInterval()
    {
      static const Clock::duration interval = [] {
        const std::string text =
          RTC::Manager::instance().getConfig().getProperty(searchIntervalKey);
        double seconds = defaultSearchIntervalSeconds;
        RTC::Logger& rtclog = utilityLogger();
        if (!text.empty())
          {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && *end == '\0' && value >= 0.0 && value <= 86400.0)
              seconds = value;
            else
              RTC_WARN_STR(searchIntervalKey << ": \"" << text << "\" is no number of seconds"
                                             << " from 0 to 86400; " << defaultSearchIntervalSeconds
                                             << " is used");
          }
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      }();
      return interval;
    }

    CORBA::ORB_ptr orb()
    {
      return RTC::Manager::instance().getORB();
    }

    RTC::StepwiseExecutionContextService_ptr narrowedService(const std::string& ior)
    {
      CORBA::Object_var obj = orb()->string_to_object(ior.c_str());
      return RTC::StepwiseExecutionContextService::_narrow(obj);
    }

    // The last master among the names (of one naming service) whose "IOR"
    // is a stepwise service; nil when there is none. A new reference.
    RTC::StepwiseExecutionContextService_ptr lastMasterAmong(NamingBrowser& browser,
                                                             const std::vector<std::string>& names)
    {
      RTC::StepwiseExecutionContextService_var master;
      for (const std::string& name : names)
        {
          RTC::LightweightRTObject_var component = findAliveComponent(browser, name);
          if (CORBA::is_nil(component))
            continue;
          RTC::ExecutionContext_var context = getFirstOwnedContext(component);
          if (CORBA::is_nil(context))
            continue;
          std::string ior;
          if (!isMasterContext(context, ior))
            continue;
          // An "IOR" that is no stepwise service does not make a master, so
          // it does not displace one found earlier.
          RTC::StepwiseExecutionContextService_var candidate = narrowedService(ior);
          if (!CORBA::is_nil(candidate))
            master = candidate._retn();
        }
      return master._retn();
    }

    // Browses each configured naming service in turn; the first that holds
    // a master gives it. A service that cannot be browsed is skipped
    // (reported once); only when none could be browsed does the failure of
    // the last one pass to the caller. A new reference, nil without master.
    RTC::StepwiseExecutionContextService_ptr searchMaster()
    {
      std::exception_ptr failure;
      bool browsed = false;
      for (const std::string& address : configuredNameServers())
        {
          NamingBrowser* browser = nullptr;
          std::vector<std::string> names;
          try
            {
              browser = getNamingBrowser(address);
              names = listComponentNames(*browser);
            }
          catch (const CORBA::Exception& error)
            {
              noteUnreachable(address, error._name());
              failure = std::current_exception();
              continue;
            }
          catch (const std::bad_alloc&)
            {
              noteUnreachable(address, "no naming context could be reached there");
              failure = std::current_exception();
              continue;
            }
          noteReachable(address);
          browsed = true;
          RTC::StepwiseExecutionContextService_var master = lastMasterAmong(*browser, names);
          if (!CORBA::is_nil(master))
            return master._retn();
        }
      if (!browsed && failure)
        std::rethrow_exception(failure);
      return RTC::StepwiseExecutionContextService::_nil();
    }

    void recordMiss(MasterCache& cache)
    {
      cache.missed = true;
      cache.lastMiss = Clock::now();
    }

    // The context's profile; null when the context is no
    // RTC::ExecutionContextService.
    std::unique_ptr<RTC::ExecutionContextProfile> profileOf(RTC::ExecutionContext_ptr context)
    {
      RTC::ExecutionContextService_var service = RTC::ExecutionContextService::_narrow(context);
      if (CORBA::is_nil(service))
        return nullptr;
      return std::unique_ptr<RTC::ExecutionContextProfile>(service->get_profile());
    }

    // findAliveComponent through the browser that `browser` yields; its
    // failure is caught like the lookup's own.
    RTC::LightweightRTObject_ptr aliveComponent(const std::function<NamingBrowser*()>& browser,
                                                const std::string& name)
    {
      RTC::Logger& rtclog = utilityLogger();
      try
        {
          CORBA::Object_var obj = browser()->resolve(name.c_str());
          if (CORBA::is_nil(obj))
            return RTC::LightweightRTObject::_nil();
          RTC::LightweightRTObject_var component = RTC::LightweightRTObject::_narrow(obj);
          if (CORBA::is_nil(component))
            return RTC::LightweightRTObject::_nil();
          RTC::ExecutionContext_var context = getFirstOwnedContext(component);
          if (CORBA::is_nil(context))
            return RTC::LightweightRTObject::_nil();
          if (component->is_alive(context))
            return component._retn();
        }
      catch (const CosNaming::NamingContext::NotFound&)
        {
          RTC_ERROR(("NotFound: "));
        }
      catch (const CosNaming::NamingContext::CannotProceed&)
        {
          RTC_ERROR(("CannotProceed: "));
        }
      catch (const CosNaming::NamingContext::InvalidName&)
        {
          RTC_ERROR(("InvalidName: "));
        }
      catch (const CORBA::TRANSIENT&)
        {
          // A stale binding of a process that has gone: skipped silently.
        }
      catch (...)
        {
          RTC_ERROR(("unknown error"));
        }
      return RTC::LightweightRTObject::_nil();
    }
  } // namespace

  // Only a stepwise system has a master; any other component is never
  // executed by one.
  bool mayBeSteppedByMaster(RTC::RTObject_impl& component)
  {
    if (component.getProperties().getProperty("exec_cxt.periodic.type") ==
        StepwiseProfile::contextType)
      return true;
    RTC::ExecutionContextList_var participating = component.get_participating_contexts();
    return participating->length() > 0;
  }

  void notifyNoData(RTC::RTObject_impl& component)
  {
    if (!mayBeSteppedByMaster(component))
      return;
    RTC::StepwiseExecutionContextService_ptr master = getMasterService();
    if (CORBA::is_nil(master))
      return;

    const std::vector<std::string> names = component.getNamingNames();
    if (names.size() == 1)
      {
        master->notify_no_data(names.front().c_str());
        return;
      }
    RTC::Logger& rtclog = utilityLogger();
    std::string text = coil::sprintf("NamingNames[%d]", static_cast<int>(names.size()));
    for (const std::string& name : names)
      text += name + ",";
    RTC_ERROR_STR(text);
  }

  RTC::StepwiseExecutionContextService_ptr getMasterService()
  {
    MasterCache& cache = masterCache();
    {
      std::lock_guard<std::mutex> guard(cache.mutex);
      if (!CORBA::is_nil(cache.master))
        return cache.master;
      if (cache.missed && Clock::now() - cache.lastMiss < searchInterval())
        return cache.master;
    }
    // The search makes remote calls, so it runs unlocked; of two searches
    // running at once the first to finish sets the master.
    RTC::StepwiseExecutionContextService_var found;
    try
      {
        found = searchMaster();
      }
    catch (...)
      {
        std::lock_guard<std::mutex> guard(cache.mutex);
        recordMiss(cache);
        throw;
      }
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!CORBA::is_nil(cache.master))
      return cache.master;
    if (CORBA::is_nil(found))
      recordMiss(cache);
    else
      cache.master = found._retn();
    return cache.master;
  }

  RTC::StepwiseExecutionContextService_ptr
  getComponentStepwiseService(RTC::LightweightRTObject_ptr component)
  {
    RTC::ExecutionContext_var context = getFirstOwnedContext(component);
    if (CORBA::is_nil(context))
      return RTC::StepwiseExecutionContextService::_nil();
    const std::unique_ptr<RTC::ExecutionContextProfile> profile = profileOf(context);
    if (!profile)
      return RTC::StepwiseExecutionContextService::_nil();
    return getServiceFromProfile(*profile);
  }

  RTC::ExecutionContext_ptr getFirstOwnedContext(RTC::LightweightRTObject_ptr component)
  {
    if (CORBA::is_nil(component))
      return RTC::ExecutionContext::_nil();
    RTC::ExecutionContextList_var owned = component->get_owned_contexts();
    if (owned->length() == 0)
      return RTC::ExecutionContext::_nil();
    return RTC::ExecutionContext::_duplicate(owned[0]);
  }

  RTC::StepwiseExecutionContextService_ptr
  getServiceFromProfile(const RTC::ExecutionContextProfile& profile)
  {
    const std::string ior = NVUtil::toString(profile.properties, StepwiseProfile::ior);
    if (ior.empty())
      return RTC::StepwiseExecutionContextService::_nil();
    return narrowedService(ior);
  }

  bool isMasterContext(RTC::ExecutionContext_ptr context, std::string& ior)
  {
    const std::unique_ptr<RTC::ExecutionContextProfile> profile = profileOf(context);
    if (!profile)
      return false;
    const std::string iorText = NVUtil::toString(profile->properties, StepwiseProfile::ior);
    if (iorText.empty())
      return false;
    if (NVUtil::toString(profile->properties, StepwiseProfile::isMaster) !=
        StepwiseProfile::masterValue)
      return false;
    ior = iorText;
    return true;
  }

  RTC::LightweightRTObject_ptr findAliveComponent(const std::string& name)
  {
    return aliveComponent([] { return getNamingBrowser(); }, name);
  }

  RTC::LightweightRTObject_ptr findAliveComponent(NamingBrowser& browser, const std::string& name)
  {
    return aliveComponent([&browser] { return &browser; }, name);
  }

  std::vector<std::string> listComponentNames()
  {
    return listComponentNames(*getNamingBrowser());
  }

  std::vector<std::string> listComponentNames(NamingBrowser& browser)
  {
    return browser.browse(componentKind);
  }
} // namespace stepwise
