// Factories and modules: registering factories, finding the factory of a
// component or context type, loading and unloading shared modules.
#include "detail/ManagerImpl.h"

#include <rtm/ExecutionContextBase.h>

#include "detail/ComponentArguments.h"
#include "detail/ModuleScan.h"

#include <coil/stringutil.h>

#include <unistd.h>

#include <set>

namespace RTC
{
  namespace
  {
    const char* const factoryIdKeys[] = {"vendor", "category", "version"};

    // implementation_id must be equal; vendor, category and version only
    // when `id` gives them.
    bool sameComponentType(const coil::Properties& profile, const coil::Properties& id)
    {
      if (profile.getProperty("implementation_id") != id.getProperty("implementation_id"))
        return false;
      // An empty field in `id` matches whatever the profile holds, so the test is not symmetric:
      // an id without a vendor matches a profile with vendor "A", but an id with vendor "A" does
      // not match a profile without one.
      for (const char* key : factoryIdKeys)
        {
          const std::string& wanted = id.getProperty(key);
          if (!wanted.empty() && profile.getProperty(key) != wanted)
            return false;
        }
      return true;
    }
  } // namespace

  // The new profile plays the part of the id in the comparison. One that gives only an
  // implementation_id is refused as soon as a factory with that id is registered, whatever its
  // vendor; one that names a vendor which no registered factory of that id has is accepted beside
  // them.
  bool Manager::registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                                RtcDeleteFunc delete_func)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    RTC_TRACE_STR("Manager::registerFactory(" << profile.getProperty("type_name") << ")");
    std::lock_guard<std::mutex> guard(d.factoriesMutex);
    for (const auto& factory : d.factories)
      if (sameComponentType(factory->profile(), profile))
        return false;
    d.factories.emplace_back(new FactoryCXX(profile, new_func, delete_func));
    // The address of the creating function shows later which module the factory came from:
    // livingComponentsOf and removeFactoriesOf hand it to modules.owns.
    d.factoryCode[d.factories.back().get()] = reinterpret_cast<const void*>(new_func);
    return true;
  }

  // Context types are told apart by name alone; a null, empty or already registered name is
  // refused.
  bool Manager::registerECFactory(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    if (name == nullptr || *name == '\0')
      return false;
    RTC_TRACE_STR("Manager::registerECFactory(" << name << ")");
    std::lock_guard<std::mutex> guard(d.factoriesMutex);
    for (const auto& factory : d.contextFactories)
      if (std::string(factory->name()) == name)
        return false;
    d.contextFactories.emplace_back(new ECFactoryCXX(name, new_func, delete_func));
    d.contextFactoryCode[name] = reinterpret_cast<const void*>(new_func);
    return true;
  }

  // The first match in order of registration wins, so an id without vendor or version gets the
  // oldest factory of that implementation_id. The pointer stays owned by the list and dies when
  // unload removes the factory.
  FactoryBase* Manager::Impl::findFactory(const coil::Properties& id)
  {
    std::lock_guard<std::mutex> guard(factoriesMutex);
    for (const auto& factory : factories)
      if (sameComponentType(factory->profile(), id))
        return factory.get();
    return nullptr;
  }

  ExecutionContextBase* Manager::createContext(const char* ec_args)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    std::string type = detail::contextTypeName(ec_args ? ec_args : "");
    RTC_TRACE_STR("Manager::createContext(" << (ec_args ? ec_args : "") << ")");
    ECFactoryBase* factory = nullptr;
    std::string known;
    {
      std::lock_guard<std::mutex> guard(d.factoriesMutex);
      // The loop does not stop at a match, because it also gathers the names for the error
      // message, for example "A, B".
      for (const auto& f : d.contextFactories)
        {
          if (type == f->name())
            factory = f.get();
          known += (known.empty() ? "" : ", ") + std::string(f->name());
        }
    }
    if (factory == nullptr)
      {
        RTC_ERROR_STR("Factory not found: " << type << " (known execution context types: " << known
                                            << ")");
        return nullptr;
      }
    return factory->create();
  }

  // Works in two stages: resolveModulePath turns the name into a path under d.moduleRules, then
  // modules.open gets that path, the name of the init function and this manager. A failure in
  // either stage is logged with its reason and its code is returned. A module that is loaded
  // already gives RTC_OK.
  ReturnCode_t Manager::load(const char* fname, const char* initfunc)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    const std::string name = fname ? fname : "";
    std::string init = initfunc ? initfunc : "";
    // An empty name means that the init function's name is derived from the file name;
    // loadModuleOf relies on this by passing "".
    if (init.empty())
      init = detail::initFunctionName(name);
    RTC_TRACE_STR("Manager::load(" << name << ", " << init << ")");

    detail::ModulePath resolved =
      detail::resolveModulePath(name, d.moduleRules, [](const std::string& path) {
        return ::access(path.c_str(), R_OK) == 0;
      });
    if (resolved.code != RTC_OK)
      {
        RTC_ERROR_STR("Module \"" << name << "\" not loaded: " << resolved.reason << ".");
        return resolved.code;
      }
    detail::LoadedModules::Outcome outcome = d.modules.open(resolved.path, init, this);
    if (outcome.code != RTC_OK)
      {
        RTC_ERROR_STR("Module \"" << resolved.path << "\" not loaded: " << outcome.reason << ".");
      }
    else if (outcome.alreadyLoaded)
      {
        RTC_INFO_STR("Module \"" << resolved.path
                                 << "\" is loaded already; not initialised again.");
      }
    else
      {
        RTC_INFO_STR("Module loaded: " << resolved.path << " (" << init << ")");
      }
    return outcome.code;
  }

  // Expects the path under which the module was opened, as getLoadedModules lists it, and does not
  // resolve a short name the way load does. Refused while a component still depends on the module.
  ReturnCode_t Manager::unload(const char* fname)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    const std::string path = fname ? fname : "";
    RTC_TRACE_STR("Manager::unload(" << path << ")");
    // No component is being destroyed (through the module's code) nor
    // created meanwhile.
    std::lock_guard<std::mutex> deletion(d.deletionMutex);
    // Taken after deletionMutex; code that needs both has to keep this order, or two threads can
    // block each other.
    std::lock_guard<std::recursive_mutex> creation(d.creationMutex);
    if (!d.modules.isOpen(path))
      {
        RTC_ERROR_STR("Module \"" << path << "\" not unloaded: no module is loaded as \"" << path
                                  << "\".");
        return BAD_PARAMETER;
      }
    const std::vector<std::string> living = d.livingComponentsOf(path);
    if (!living.empty())
      {
        RTC_ERROR_STR("Module \"" << path
                                  << "\" not unloaded: components made with it, or running in its "
                                     "execution contexts, still live: "
                                  << coil::flatten(living) << ".");
        return PRECONDITION_NOT_MET;
      }
    // The factories go first, while the module is still open: their functions lie in it, and
    // modules.owns is asked about it by path.
    d.removeFactoriesOf(path);
    d.modules.close(path);
    RTC_INFO_STR("Module unloaded: " << path);
    return RTC_OK;
  }

  // Walks a copy of the list backwards, since unload shrinks the list itself. A module with living
  // components is refused by unload and stays loaded; the result is not looked at here.
  void Manager::unloadAll()
  {
    std::vector<std::string> paths = m_impl->modules.paths();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
      unload(it->c_str());
  }

  std::vector<coil::Properties> Manager::getLoadedModules()
  {
    std::vector<coil::Properties> result;
    for (const std::string& path : m_impl->modules.paths())
      {
        coil::Properties module;
        module.setProperty("file_path", path);
        result.push_back(module);
      }
    return result;
  }

  // Entries are "File.so" or "File.so(InitFunction)"; a failed one is
  // logged by load() and the next one is loaded.
  void Manager::Impl::preloadModules()
  {
    for (const std::string& entry :
         coil::split(config.getProperty("manager.modules.preload"), ",", true))
      {
        detail::PreloadEntry module = detail::parsePreloadEntry(entry);
        self.load(module.file.c_str(), module.initFunction.c_str());
      }
  }

  // Loads the first loadable module whose profile matches the component
  // type (by its file name, through the load path); false when none does
  // or it does not load.
  bool Manager::Impl::loadModuleOf(const coil::Properties& id)
  {
    // Only the first match is tried: if its load fails, a later match is not. A module that is
    // loaded already counts as success, because load answers RTC_OK for it.
    for (const coil::Properties& module : self.getLoadableModules())
      if (sameComponentType(module, id))
        {
          RTC_INFO_STR("Loading " << module.getProperty("module_file_path")
                                  << " for component type " << id.getProperty("implementation_id")
                                  << ".");
          return self.load(module.getProperty("module_file_name").c_str(), "") == RTC_OK;
        }
    return false;
  }

  // Instance names of the living components the module's factories made,
  // or that run in an execution-context type of the module.
  std::vector<std::string> Manager::Impl::livingComponentsOf(const std::string& path)
  {
    std::set<const FactoryBase*> moduleFactories;
    std::set<std::string> moduleContextTypes;
    {
      std::lock_guard<std::mutex> guard(factoriesMutex);
      for (const auto& entry : factoryCode)
        if (modules.owns(path, entry.second))
          moduleFactories.insert(entry.first);
      for (const auto& entry : contextFactoryCode)
        if (modules.owns(path, entry.second))
          moduleContextTypes.insert(entry.first);
    }
    // The factories lock is released before the registry is asked. unload holds the deletion and
    // creation mutexes around this call, so the answer still holds when it goes on to close the
    // module.
    return registry.madeWith(moduleFactories, moduleContextTypes);
  }

  // Factories whose functions lie in a module must go with it: a later
  // create would call into unmapped code.
  void Manager::Impl::removeFactoriesOf(const std::string& path)
  {
    std::lock_guard<std::mutex> guard(factoriesMutex);
    for (auto it = factories.begin(); it != factories.end();)
      {
        if (modules.owns(path, factoryCode[it->get()]))
          {
            // The code entry is erased first, as its key is the pointer to the factory that the
            // next line destroys; erase returns the following element, which keeps the loop going.
            factoryCode.erase(it->get());
            it = factories.erase(it);
          }
        else
          {
            ++it;
          }
      }
    for (auto it = contextFactories.begin(); it != contextFactories.end();)
      {
        const std::string name = (*it)->name();
        if (modules.owns(path, contextFactoryCode[name]))
          {
            contextFactoryCode.erase(name);
            it = contextFactories.erase(it);
          }
        else
          {
            ++it;
          }
      }
  }

  std::vector<coil::Properties> Manager::getLoadableModules()
  {
    Impl& d = *m_impl;
    detail::ModuleScanSettings settings;
    {
      // The settings are taken under the lock and the listing runs after it is released, so a long
      // scan does not hold up access to the configuration.
      std::lock_guard<std::mutex> guard(d.configMutex);
      settings = detail::moduleScanSettings(d.config);
    }
    return d.loadable.list(settings);
  }

  // Returns copies, so the list stays usable after a factory is removed.
  std::vector<coil::Properties> Manager::getFactoryProfiles()
  {
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.factoriesMutex);
    std::vector<coil::Properties> result;
    for (const auto& factory : d.factories)
      result.push_back(factory->profile());
    return result;
  }
} // namespace RTC
