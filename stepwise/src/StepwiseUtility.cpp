#include "StepwiseUtility.h"

#include "NamingBrowser.h"
#include "StepwiseProfileKeys.h"

#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/SystemLogger.h>

#include <coil/stringutil.h>

#include <memory>
#include <mutex>

namespace USM
{
  namespace
  {
    // The naming kind under which the middleware registers components.
    const char* const componentKind = "rtc";

    // Constructed during static initialisation; the logger does not need
    // the manager, so the manager is still built from the command line.
    RTC::Logger utilityLogger("StepwiseUtility");

    // The master's service once found. It is never replaced or released
    // after that (callers borrow it, and releasing it at exit would outlive
    // the ORB), so a plain pointer guarded by the mutex suffices.
    struct MasterCache
    {
      std::mutex mutex;
      RTC::StepwiseExecutionContextService_ptr master =
        RTC::StepwiseExecutionContextService::_nil();
    };

    MasterCache& masterCache()
    {
      static MasterCache cache;
      return cache;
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

    // The last master in browse order whose "IOR" is a stepwise service;
    // nil when there is none. A new reference.
    RTC::StepwiseExecutionContextService_ptr searchMaster()
    {
      RTC::StepwiseExecutionContextService_var master;
      for (const std::string& name : listComponentNames())
        {
          RTC::LightweightRTObject_var component = findAliveComponent(name);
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

    // The context's profile; null when the context is no
    // RTC::ExecutionContextService.
    std::unique_ptr<RTC::ExecutionContextProfile> profileOf(RTC::ExecutionContext_ptr context)
    {
      RTC::ExecutionContextService_var service = RTC::ExecutionContextService::_narrow(context);
      if (CORBA::is_nil(service))
        return nullptr;
      return std::unique_ptr<RTC::ExecutionContextProfile>(service->get_profile());
    }
  } // namespace

  void notifyNoData(RTC::RTObject_impl& component)
  {
    RTC::Logger& rtclog = utilityLogger;
    RTC::StepwiseExecutionContextService_ptr master = getMasterService();
    if (CORBA::is_nil(master))
      return;

    const std::vector<std::string> names = component.getNamingNames();
    if (names.size() == 1)
      {
        master->notify_no_data(names.front().c_str());
        return;
      }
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
    }
    // The search makes remote calls, so it runs unlocked; of two searches
    // running at once the first to finish sets the master.
    RTC::StepwiseExecutionContextService_var found = searchMaster();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (CORBA::is_nil(cache.master))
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
    RTC::Logger& rtclog = utilityLogger;
    try
      {
        CORBA::Object_var obj = getNamingBrowser()->resolve(name.c_str());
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

  std::vector<std::string> listComponentNames()
  {
    return getNamingBrowser()->browse(componentKind);
  }
} // namespace USM
