#include <rtm/Manager.h>

#include <rtm/CaughtException.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/RTObject.h>
#include <rtm/SystemLogger.h>

#include "detail/ComponentArguments.h"
#include "detail/ComponentOverlay.h"
#include "detail/LoadableModuleScan.h"
#include "detail/LoadedModules.h"
#include "detail/LogSettings.h"
#include "detail/ManagerServant.h"
#include "detail/ManagerConfiguration.h"
#include "detail/ModulePaths.h"
#include "detail/ModuleScan.h"
#include "detail/NameFormat.h"
#include "detail/NamingManager.h"
#include "detail/OrbOptions.h"
#include "detail/ReleasedBehaviour.h"
#include "detail/ShutdownSignals.h"
#include "detail/StartupLinks.h"

#include <coil/stringutil.h>

#include <omniORB4/omniORB.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace RTC
{
  namespace
  {
    // Manager keys every component inherits unless its own settings say
    // otherwise.
    const char* const inheritedKeys[] = {
      "config.version",
      "openrtm.name",
      "openrtm.version",
      "os.name",
      "os.release",
      "os.version",
      "os.arch",
      "os.hostname",
      "corba.endpoint",
      "corba.id",
      "exec_cxt.periodic.type",
      "exec_cxt.periodic.rate",
      "exec_cxt.evdriven.type",
      "logger.enable",
      "logger.log_level",
      "naming.enable",
      "naming.type",
      "naming.formats",
    };

    const char* const factoryIdKeys[] = {"vendor", "category", "version"};

    // How long a deleted component may stay in use by requests still
    // running in it before the manager gives up and leaves its destruction
    // to the end of the shut-down.
    const std::chrono::seconds releaseTimeout(10);
    const std::chrono::milliseconds releasePoll(5);

    // The listing of loadable modules runs rtcprof on each new module file,
    // several at once; one that has not ended within its bound is killed
    // and the file left out, and the listing as a whole ends within its
    // own bound (files it did not get to are read by the next listing).
    // rtcprof takes milliseconds on a sound module.
    const detail::ModuleScanBounds moduleScanBounds{std::chrono::seconds(2),
                                                    std::chrono::seconds(4), 8};

    // A shut-down begun by SIGINT or SIGTERM ends the process within this
    // time of the signal: whatever has not finished by then (a component
    // stuck in a call to a peer that does not answer, say) is abandoned.
    // It leaves room in a 2 s promise for the process to end.
    const std::chrono::milliseconds signalShutdownBound(1500);
    // Remote calls begun during a shut-down give up after this long, so a
    // peer that does not answer holds a component's finalisation up for
    // this long at most, not for ever.
    const CORBA::ULong shutdownCallTimeoutMs = 500;

    const char* signalName(int signum)
    {
      switch (signum)
        {
        case SIGINT:
          return "SIGINT";
        case SIGTERM:
          return "SIGTERM";
        default:
          return "signal";
        }
    }

    // Guards `manager`. Recursive: code run by init() (context factories,
    // loggers) may ask for the instance and gets the one being initialised.
    std::recursive_mutex instanceMutex;
    Manager* manager = nullptr;
    // Set by instance() while it builds the manager; guarded by
    // instanceMutex.
    bool buildingWithoutServant = false;
    // Set while the Manager object itself is constructed (under
    // instanceMutex): the loggers it builds then must not build another.
    bool constructingManager = false;

    struct ManagerConstruction
    {
      ManagerConstruction() { constructingManager = true; }
      ~ManagerConstruction() { constructingManager = false; }
    };

    bool isYes(const std::string& value, bool defaultValue)
    {
      return coil::toBool(value, "YES", "NO", defaultValue);
    }

    // A positive number of seconds from the configuration, else `fallback`.
    std::chrono::milliseconds durationSetting(const std::string& text, double fallback)
    {
      double value = fallback;
      if (!coil::stringTo(value, text.c_str()) || value <= 0.0)
        value = fallback;
      return std::chrono::milliseconds(static_cast<long long>(value * 1000.0));
    }

    std::string programName(const char* argv0)
    {
      const std::string path = argv0;
      const std::string::size_type slash = path.rfind('/');
      return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    // --help (else --version): prints its text and ends the process.
    [[noreturn]] void answerInformationRequest(const detail::ManagerArguments& args,
                                               const char* argv0)
    {
      const std::string program = programName(argv0);
      std::cout << (args.help ? detail::managerUsage(program) : detail::managerVersion(program))
                << std::flush;
      std::exit(0);
    }

    // implementation_id must be equal; vendor, category and version only
    // when `id` gives them.
    bool sameComponentType(const coil::Properties& profile, const coil::Properties& id)
    {
      if (profile.getProperty("implementation_id") != id.getProperty("implementation_id"))
        return false;
      for (const char* key : factoryIdKeys)
        {
          const std::string& wanted = id.getProperty(key);
          if (!wanted.empty() && profile.getProperty(key) != wanted)
            return false;
        }
      return true;
    }
  } // namespace

  struct Manager::Impl
  {
    explicit Impl(Manager& owner)
      : self(owner), rtclog(detail::managerLogger()),
        loadable(detail::layerProfileProgram(), moduleScanBounds)
    {
    }

    void initialize(const detail::ManagerArguments& args);
    void initOrb();
    void initNaming();
    void initManagerServant();
    void logStartup();
    void warnOfIgnoredProfileCommand();

    bool shutdownStarted();
    bool isMaster();
    // A configuration value a tool may change at run time.
    std::string setting(const char* key);
    FactoryBase* findFactory(const coil::Properties& id);
    void inheritManagerKeys(coil::Properties& prop);
    void configureComponent(RTObject_impl* comp);
    void keepAsOrphan(RTObject_impl* comp);
    bool knows(RTObject_impl* comp);
    bool waitUntilReleased(RTObject_impl* comp);
    void destroyComponent(RTObject_impl* comp);
    void shutdownIfNoComponents();

    void preloadModules();
    bool loadModuleOf(const coil::Properties& id);
    std::vector<std::string> livingComponentsOf(const std::string& path);
    void removeFactoriesOf(const std::string& path);

    void maintain();
    void stopMaintenance();
    void runOrb();

    void onSignal(int signum);
    void watchSignalShutdown(std::chrono::steady_clock::time_point deadline);
    void abandonShutdown();
    void endAtOnce(int signum);
    std::string unfinalisedComponents();
    void unbindNames();
    void withdrawManagerServant();
    void releaseManagerServant();
    void exitIfNamesRemain();

    void exitComponents();
    void destroyFinalisedComponents();
    void destroyOrphans();
    void holdRequests();
    void deactivatePOAManager();
    void destroyPOA();
    void shutdownORB();

    Manager& self;
    Logger& rtclog;
    coil::Properties config;
    ModuleInitProc initProc = nullptr;

    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    PortableServer::POAManager_var poaManager;
    // Null when naming is disabled; reset during shut-down once every name
    // is unbound.
    std::unique_ptr<detail::NamingManager> naming;
    std::unique_ptr<detail::ShutdownSignals> signals;
    // The RTM::Manager servant, null unless manager.corba_servant asks for
    // it; reference counted, the last reference is dropped at shut-down.
    detail::ManagerServant* servant = nullptr;
    // Guards the configuration keys a tool may change through the servant
    // (set_configuration) while the manager reads them; taken before a
    // component's own locks, never while holding another lock of the
    // manager.
    std::mutex configMutex;

    // Guards factories and contextFactories; a leaf lock.
    std::mutex factoriesMutex;
    std::vector<std::unique_ptr<FactoryBase>> factories;
    std::vector<std::unique_ptr<ECFactoryBase>> contextFactories;

    // Copied at start: later changes of the configuration do not move the
    // load path.
    detail::ModulePathRules moduleRules;
    detail::LoadedModules modules;
    // The address of each factory's create function, to tell which module
    // a factory comes from; guarded by factoriesMutex.
    std::map<const FactoryBase*, const void*> factoryCode;
    std::map<std::string, const void*> contextFactoryCode;
    // Held by createComponent from finding the factory until the component
    // is listed with its execution-context type, and by unload (after
    // deletionMutex) while it checks and removes a module: no component of
    // a module is begun while the module goes. Recursive: a constructor may
    // create components.
    std::recursive_mutex creationMutex;
    // The listing of loadable modules; it locks nothing of the manager's
    // while it runs the profile program.
    detail::LoadableModuleScan loadable;

    // Serialises the deletion of components, so a component queued for
    // deletion is destroyed exactly once. Taken before componentsMutex and
    // stateMutex, never while holding them.
    std::mutex deletionMutex;

    // Guards everything up to maintenance; a leaf lock except that
    // maintenanceWake waits on it.
    std::mutex componentsMutex;
    std::condition_variable maintenanceWake;
    std::vector<RTObject_impl*> components;           // registered, in creation order
    std::map<RTObject_impl*, FactoryBase*> createdBy; // every component a factory made
    // Of each component in createdBy, as it was when its creation left
    // creationMutex: its instance name and its execution-context type.
    struct CreatedAs
    {
      std::string instanceName;
      std::string contextType;
    };
    std::map<RTObject_impl*, CreatedAs> createdAs;
    std::set<RTObject_impl*> finalised;         // notifyFinalized seen
    std::deque<RTObject_impl*> pendingDeletion; // finalised, not yet deleted
    // Components that could not be destroyed safely while the POA serves
    // (failed initialisation, failed exit, requests still running); they
    // are destroyed once the POA manager holds every request.
    std::vector<RTObject_impl*> orphans;
    bool maintenanceStopped = false;
    std::thread maintenance;

    // Guards the shut-down state below; a leaf lock.
    enum class Phase
    {
      Running,
      ShuttingDown,
      Finished
    };
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    Phase phase = Phase::Running;
    std::thread::id shutdownThread;
    bool orbRunning = false; // a thread is inside ORB::run()
    std::thread terminator;  // runs shutdown() for terminate()
    std::thread orbRunner;   // runManager(true)
    bool signalled = false;  // a shut-down signal has arrived
    // The module-init function is running (on the thread of activateManager).
    std::atomic<bool> inInitProc{false};
    std::thread signalBound; // ends the process if a signalled shut-down takes too long

    // What the shut-down is doing, and whether this process's names have
    // left the naming services: read when a shut-down is abandoned.
    std::atomic<const char*> shutdownStage{"starting"};
    std::atomic<bool> namesUnbound{false};
  };

  // --- construction --------------------------------------------------------

  Manager::Manager() : m_impl(new Impl(*this)) {}

  Manager::~Manager() = default;

  Manager* Manager::init(int argc, char** argv)
  {
    const char* argv0 = argc > 0 ? argv[0] : "";
    detail::ManagerArguments args;
    std::string startupError;
    {
      std::lock_guard<std::recursive_mutex> guard(instanceMutex);
      if (manager != nullptr)
        return manager;
      args = detail::parseManagerArguments(argc, argv);
      if (!args.usageError.empty() && detail::behavesAsReleased("lenient-options"))
        {
          std::cerr << "invalid option: " << args.usageError << std::endl;
          args.usageError.clear();
        }
      if (args.usageError.empty() && !args.help && !args.version)
        {
          std::unique_ptr<Manager> created;
          {
            ManagerConstruction construction;
            created.reset(new Manager());
          }
          manager = created.get();
          try
            {
              created->m_impl->initialize(args);
              return created.release();
            }
          catch (const detail::StartupError& e)
            {
              manager = nullptr;
              startupError = e.what();
            }
          catch (...)
            {
              manager = nullptr;
              throw;
            }
        }
    }
    // All end the process, outside the lock; no ORB and no thread of the
    // manager runs yet.
    if (!args.usageError.empty())
      {
        std::cerr << programName(argv0) << ": " << args.usageError << " (see --help)" << std::endl;
        std::exit(2);
      }
    if (startupError.empty())
      answerInformationRequest(args, argv0);
    std::cerr << programName(argv0) << ": " << startupError << std::endl;
    std::exit(1);
  }

  // A manager built here, without init(), gets no servant: only a
  // program's own command line and configuration may publish one.
  void detail::buildManagerForLogger()
  {
    std::lock_guard<std::recursive_mutex> guard(instanceMutex);
    if (manager == nullptr && !constructingManager)
      Manager::instance();
  }

  Manager& Manager::instance()
  {
    std::lock_guard<std::recursive_mutex> guard(instanceMutex);
    if (manager != nullptr)
      return *manager;
    struct WithoutServant
    {
      WithoutServant() { buildingWithoutServant = true; }
      ~WithoutServant() { buildingWithoutServant = false; }
    } withoutServant;
    return *init(0, nullptr);
  }

  void Manager::Impl::initialize(const detail::ManagerArguments& args)
  {
    config = detail::buildManagerConfig(args);
    moduleRules = detail::modulePathRules(config);
    detail::configureLogging(config);
    logStartup();
    warnOfIgnoredProfileCommand();
    initOrb();
    initNaming();
    PeriodicExecutionContextInit(&self);
    ExtTrigExecutionContextInit(&self);
    signals.reset(new detail::ShutdownSignals([this](int signum) { onSignal(signum); }));
    maintenance = std::thread(&Impl::maintain, this);
    if (!buildingWithoutServant)
      initManagerServant();
  }

  void Manager::Impl::initManagerServant()
  {
    if (!isYes(config.getProperty("manager.corba_servant"), true) || CORBA::is_nil(poa))
      return;
    servant = new detail::ManagerServant(self, configMutex, [this] {
      std::lock_guard<std::mutex> guard(componentsMutex);
      std::vector<RTObject_var> refs;
      for (RTObject_impl* comp : components)
        refs.push_back(RTObject::_duplicate(comp->getObjRef()));
      return refs;
    });
    if (!servant->publish(naming.get()))
      releaseManagerServant();
  }

  void Manager::Impl::logStartup()
  {
    RTC_INFO_STR(config.getProperty("openrtm.name"));
    RTC_INFO(("Manager starting."));
    RTC_INFO(("Starting local logging."));
  }

  // The listing runs the layer's own rtcprof, never a configured command.
  void Manager::Impl::warnOfIgnoredProfileCommand()
  {
    const char* const key = "manager.modules.C++.profile_cmd";
    const std::string& value = config.getProperty(key);
    if (value != detail::managerDefaults().getProperty(key))
      RTC_WARN_STR(key << " \"" << value << "\" is ignored: the module listing runs "
                       << (loadable.profileProgram().empty() ? std::string("rtcprof (not found)")
                                                             : loadable.profileProgram())
                       << ".");
  }

  void Manager::Impl::initOrb()
  {
    std::vector<std::string> args = detail::orbArguments(config);
    args.insert(args.begin(), "manager");
    RTC_DEBUG_STR("ORB_init arguments: " << coil::flatten(args));
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());

    orb = CORBA::ORB_init(argc, argv.data());
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    poa = PortableServer::POA::_narrow(obj);
    if (CORBA::is_nil(poa))
      {
        RTC_ERROR(("Could not resolve the RootPOA."));
        return;
      }
    poaManager = poa->the_POAManager();
  }

  void Manager::Impl::initNaming()
  {
    if (!isYes(config.getProperty("naming.enable"), true))
      return;
    naming.reset(new detail::NamingManager(orb, rtclog));
    for (const std::string& type :
         coil::unique_sv(coil::split(config.getProperty("naming.type"), ",", true)))
      {
        if (type == "corba")
          naming->addNameServers(config.getProperty("corba.nameservers"));
        else
          RTC_WARN_STR("Unknown naming type \"" << type << "\" ignored.");
      }
  }

  // --- activation and running --------------------------------------------------

  void Manager::setModuleInitProc(ModuleInitProc proc)
  {
    m_impl->initProc = proc;
  }

  bool Manager::activateManager()
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    RTC_TRACE(("Manager::activateManager()"));
    if (CORBA::is_nil(d.poaManager))
      {
        RTC_ERROR(("Could not get the POA manager."));
        return false;
      }
    try
      {
        d.poaManager->activate();
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("POA manager activation failed: " << e._name());
        return false;
      }

    d.preloadModules();

    if (d.initProc)
      {
        d.inInitProc = true;
        d.initProc(this);
        d.inInitProc = false;
      }

    for (const std::string& args :
         coil::split(d.config.getProperty("manager.components.precreate"), ",", true))
      if (createComponent(args.c_str()) == nullptr)
        RTC_ERROR_STR("Pre-creation of \"" << args << "\" failed.");

    detail::makeStartupLinks(*this, rtclog);
    return true;
  }

  void Manager::runManager(bool no_block)
  {
    Impl& d = *m_impl;
    bool canRun;
    {
      std::lock_guard<std::mutex> guard(d.stateMutex);
      canRun = d.phase == Impl::Phase::Running && !d.orbRunning;
      if (canRun)
        d.orbRunning = true;
      if (canRun && no_block)
        d.orbRunner = std::thread(&Impl::runOrb, &d);
    }
    if (no_block)
      return;
    if (canRun)
      d.runOrb();
    join();
    d.exitIfNamesRemain();
  }

  // Serves requests until the ORB is shut down. orbRunning was set by the
  // caller under stateMutex. An ORB shut down by anyone but the manager
  // still takes the manager down.
  void Manager::Impl::runOrb()
  {
    try
      {
        orb->run();
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("ORB::run() failed: " << e._name());
      }
    bool shuttingDown;
    {
      std::lock_guard<std::mutex> guard(stateMutex);
      orbRunning = false;
      shuttingDown = phase != Phase::Running;
    }
    stateChanged.notify_all();
    if (!shuttingDown)
      self.terminate();
  }

  // --- factories -----------------------------------------------------------------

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
    d.factoryCode[d.factories.back().get()] = reinterpret_cast<const void*>(new_func);
    return true;
  }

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

  // --- components ------------------------------------------------------------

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
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      d.createdBy[comp] = factory;
      d.createdAs[comp] = Impl::CreatedAs{comp->getInstanceName(), ""};
    }

    prop << args.settings;
    comp->setProperties(prop);
    try
      {
        d.configureComponent(comp);
      }
    catch (const detail::StartupError& e)
      {
        RTC_ERROR_STR("RTC creation failed: " << e.what());
        d.keepAsOrphan(comp);
        return nullptr;
      }
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      d.createdAs[comp] = Impl::CreatedAs{
        comp->getInstanceName(), comp->getProperties().getProperty("exec_cxt.periodic.type")};
    }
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
        d.keepAsOrphan(comp);
        return nullptr;
      }

    registerComponent(comp);
    RTC_INFO_STR("RTC created: " << comp->getInstanceName());
    return comp;
  }

  void Manager::Impl::inheritManagerKeys(coil::Properties& prop)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    for (const char* key : inheritedKeys)
      if (config.findNode(key) != nullptr)
        prop.setProperty(key, config.getProperty(key));
  }

  // Component files and manager sub-trees over the component's properties,
  // then its naming formats and names.
  void Manager::Impl::configureComponent(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    const coil::Properties& props = comp->getProperties();
    comp->setProperties(detail::componentOverlay(config, props.getProperty("category"),
                                                 props.getProperty("type_name"),
                                                 props.getProperty("instance_name")));

    std::string formats =
      detail::normalizeNameFormats(comp->getProperties().getProperty("naming.formats"));
    coil::Properties namingProps;
    namingProps.setProperty("naming.formats", formats);
    namingProps.setProperty("naming.names",
                            detail::formatName(formats, comp->getProperties(), config));
    comp->setProperties(namingProps);
  }

  bool Manager::registerComponent(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    if (comp == nullptr)
      return false;
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      if (std::find(d.components.begin(), d.components.end(), comp) != d.components.end())
        return false;
      d.components.push_back(comp);
    }
    if (d.naming)
      for (const std::string& name : comp->getNamingNames())
        d.naming->bindObject(name, comp->getObjRef());
    return true;
  }

  bool Manager::unregisterComponent(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      auto it = std::find(d.components.begin(), d.components.end(), comp);
      if (it == d.components.end())
        return false;
      d.components.erase(it);
    }
    if (d.naming)
      for (const std::string& name : comp->getNamingNames())
        d.naming->unbindObject(name);
    return true;
  }

  RTObject_impl* Manager::getComponent(const char* instance_name)
  {
    if (instance_name == nullptr)
      return nullptr;
    std::lock_guard<std::mutex> guard(m_impl->componentsMutex);
    for (RTObject_impl* comp : m_impl->components)
      if (std::string(comp->getInstanceName()) == instance_name)
        return comp;
    return nullptr;
  }

  std::vector<RTObject_impl*> Manager::getComponents()
  {
    std::lock_guard<std::mutex> guard(m_impl->componentsMutex);
    return m_impl->components;
  }

  void Manager::notifyFinalized(RTObject_impl* comp)
  {
    Impl& d = *m_impl;
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      if (!d.finalised.insert(comp).second)
        return;
      d.pendingDeletion.push_back(comp);
    }
    d.maintenanceWake.notify_all();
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
    for (;;)
      {
        RTObject_impl* comp;
        {
          std::lock_guard<std::mutex> guard(d.componentsMutex);
          if (d.pendingDeletion.empty())
            break;
          comp = d.pendingDeletion.front();
          d.pendingDeletion.pop_front();
        }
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
    if (comp == nullptr || !d.knows(comp))
      {
        RTC_WARN(("deleteComponent: not a component of this manager."));
        return;
      }
    bool finalised;
    {
      std::lock_guard<std::mutex> guard(d.componentsMutex);
      finalised = d.finalised.count(comp) != 0;
    }
    if (!finalised)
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

  bool Manager::Impl::knows(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(componentsMutex);
    return createdBy.count(comp) != 0 || finalised.count(comp) != 0 ||
           std::find(components.begin(), components.end(), comp) != components.end();
  }

  void Manager::Impl::keepAsOrphan(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(componentsMutex);
    auto pending = std::find(pendingDeletion.begin(), pendingDeletion.end(), comp);
    if (pending != pendingDeletion.end())
      pendingDeletion.erase(pending);
    if (std::find(orphans.begin(), orphans.end(), comp) == orphans.end())
      orphans.push_back(comp);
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
    bool finalisedNow;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      finalisedNow = finalised.count(comp) != 0;
    }
    if (!finalisedNow || !waitUntilReleased(comp))
      {
        RTC_WARN_STR("RTC " << name << " is still in use; it is destroyed at shut-down.");
        keepAsOrphan(comp);
        return;
      }

    FactoryBase* factory = nullptr;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      auto it = createdBy.find(comp);
      if (it != createdBy.end())
        {
          factory = it->second;
          createdBy.erase(it);
        }
      createdAs.erase(comp);
      finalised.erase(comp);
      auto pending = std::find(pendingDeletion.begin(), pendingDeletion.end(), comp);
      if (pending != pendingDeletion.end())
        pendingDeletion.erase(pending);
    }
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
    bool none;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      none = components.empty() && pendingDeletion.empty();
    }
    if (none && isYes(setting("manager.shutdown_on_nortcs"), true) && !isMaster())
      self.terminate();
  }

  bool Manager::Impl::isMaster()
  {
    return isYes(setting("manager.is_master"), false);
  }

  std::string Manager::Impl::setting(const char* key)
  {
    std::lock_guard<std::mutex> guard(configMutex);
    return config.getProperty(key);
  }

  bool Manager::Impl::shutdownStarted()
  {
    std::lock_guard<std::mutex> guard(stateMutex);
    return phase != Phase::Running;
  }

  // --- maintenance thread -------------------------------------------------------

  // Deletes finalised components as soon as they are queued, keeps the
  // naming registrations alive and checks for the automatic shut-down.
  void Manager::Impl::maintain()
  {
    using Clock = std::chrono::steady_clock;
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

    std::unique_lock<std::mutex> lock(componentsMutex);
    while (!maintenanceStopped)
      {
        if (!pendingDeletion.empty())
          {
            lock.unlock();
            self.cleanupComponents();
            lock.lock();
            continue;
          }
        Clock::time_point now = Clock::now();
        if (namingUpdates && now >= nextNamingUpdate)
          {
            lock.unlock();
            naming->update(namingRebind);
            lock.lock();
            nextNamingUpdate = Clock::now() + namingInterval;
            continue;
          }
        if (autoShutdown && now >= nextAutoShutdownCheck)
          {
            bool none = components.empty();
            nextAutoShutdownCheck = now + autoShutdownInterval;
            if (none)
              {
                lock.unlock();
                self.terminate();
                lock.lock();
              }
            continue;
          }
        Clock::time_point wakeAt = Clock::time_point::max();
        if (namingUpdates)
          wakeAt = std::min(wakeAt, nextNamingUpdate);
        if (autoShutdown)
          wakeAt = std::min(wakeAt, nextAutoShutdownCheck);
        if (wakeAt == Clock::time_point::max())
          maintenanceWake.wait(lock);
        else
          maintenanceWake.wait_until(lock, wakeAt);
      }
  }

  void Manager::Impl::stopMaintenance()
  {
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      maintenanceStopped = true;
    }
    maintenanceWake.notify_all();
    if (maintenance.joinable() && maintenance.get_id() != std::this_thread::get_id())
      maintenance.join();
  }

  // --- modules -------------------------------------------------------------------

  ReturnCode_t Manager::load(const char* fname, const char* initfunc)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    const std::string name = fname ? fname : "";
    std::string init = initfunc ? initfunc : "";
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

  ReturnCode_t Manager::unload(const char* fname)
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    const std::string path = fname ? fname : "";
    RTC_TRACE_STR("Manager::unload(" << path << ")");
    // No component is being destroyed (through the module's code) nor
    // created meanwhile.
    std::lock_guard<std::mutex> deletion(d.deletionMutex);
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
    d.removeFactoriesOf(path);
    d.modules.close(path);
    RTC_INFO_STR("Module unloaded: " << path);
    return RTC_OK;
  }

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
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(componentsMutex);
    for (const auto& entry : createdBy)
      {
        const Impl::CreatedAs& as = createdAs[entry.first];
        if (moduleFactories.count(entry.second) != 0 ||
            moduleContextTypes.count(as.contextType) != 0)
          names.push_back(as.instanceName);
      }
    return names;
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
      std::lock_guard<std::mutex> guard(d.configMutex);
      settings = detail::moduleScanSettings(d.config);
    }
    return d.loadable.list(settings);
  }

  std::vector<coil::Properties> Manager::getFactoryProfiles()
  {
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.factoriesMutex);
    std::vector<coil::Properties> result;
    for (const auto& factory : d.factories)
      result.push_back(factory->profile());
    return result;
  }

  // --- shut-down ----------------------------------------------------------------

  CORBA::ORB_ptr Manager::getORB()
  {
    return m_impl->orb.in();
  }

  PortableServer::POA_ptr Manager::getPOA()
  {
    return m_impl->poa.in();
  }

  PortableServer::POAManager_ptr Manager::getPOAManager()
  {
    return m_impl->poaManager.in();
  }

  coil::Properties& Manager::getConfig()
  {
    return m_impl->config;
  }

  void Manager::terminate()
  {
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.stateMutex);
    if (d.phase != Impl::Phase::Running || d.terminator.joinable())
      return;
    d.terminator = std::thread([this] { shutdown(); });
  }

  void Manager::shutdown()
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    if (d.inInitProc && detail::behavesAsReleased("no-shutdown-in-init"))
      {
        // OpenRTM-aist 1.1.2 never returns from here.
        RTC_FATAL(("shutdown() called from inside the module-init function"));
        std::abort();
      }
    {
      std::unique_lock<std::mutex> lock(d.stateMutex);
      if (d.phase != Impl::Phase::Running)
        {
          if (d.shutdownThread != std::this_thread::get_id())
            d.stateChanged.wait(lock, [&] { return d.phase == Impl::Phase::Finished; });
          return;
        }
      d.phase = Impl::Phase::ShuttingDown;
      d.shutdownThread = std::this_thread::get_id();
    }
    RTC_INFO(("Manager shutting down."));
    omniORB::setClientCallTimeout(shutdownCallTimeoutMs);

    d.stopMaintenance();
    d.loadable.stop();
    // The names go first: tools and peers stop finding this process at
    // once, and a shut-down that has to be abandoned leaves none behind.
    d.shutdownStage = "unbinding names";
    d.unbindNames();
    d.withdrawManagerServant();
    d.shutdownStage = "finalising components";
    d.exitComponents();
    d.shutdownStage = "destroying components";
    d.destroyFinalisedComponents();
    d.naming.reset();
    d.shutdownStage = "taking the ORB down";
    d.holdRequests();
    d.destroyOrphans();
    d.deactivatePOAManager();
    d.destroyPOA();
    d.shutdownORB();
    d.releaseManagerServant();

    RTC_INFO(("Manager shut down."));
    // Until here a repeated signal still ends the process at once.
    if (d.signals)
      d.signals->stop();
    detail::closeLogging();
    {
      std::lock_guard<std::mutex> guard(d.stateMutex);
      d.phase = Impl::Phase::Finished;
    }
    d.stateChanged.notify_all();
  }

  void Manager::join()
  {
    Impl& d = *m_impl;
    std::thread terminator;
    std::thread signalBound;
    {
      std::unique_lock<std::mutex> lock(d.stateMutex);
      if (d.shutdownThread == std::this_thread::get_id())
        return;
      d.stateChanged.wait(lock, [&] { return d.phase == Impl::Phase::Finished; });
      if (d.terminator.joinable() && d.terminator.get_id() != std::this_thread::get_id())
        terminator = std::move(d.terminator);
      if (d.signalBound.joinable())
        signalBound = std::move(d.signalBound);
    }
    if (terminator.joinable())
      terminator.join();
    if (signalBound.joinable())
      signalBound.join();
  }

  // --- shut-down on a signal ------------------------------------------------------

  // The first SIGINT or SIGTERM shuts the manager down and bounds how long
  // that may take; a repeated one ends the process at once.
  void Manager::Impl::onSignal(int signum)
  {
    bool first;
    {
      std::lock_guard<std::mutex> guard(stateMutex);
      first = !signalled;
      signalled = true;
      if (first && phase != Phase::Finished)
        signalBound = std::thread(&Impl::watchSignalShutdown, this,
                                  std::chrono::steady_clock::now() + signalShutdownBound);
    }
    if (!first)
      {
        endAtOnce(signum);
        return;
      }
    RTC_INFO_STR(signalName(signum) << " received: shutting down.");
    self.terminate();
  }

  void Manager::Impl::watchSignalShutdown(std::chrono::steady_clock::time_point deadline)
  {
    {
      std::unique_lock<std::mutex> lock(stateMutex);
      if (stateChanged.wait_until(lock, deadline, [&] { return phase == Phase::Finished; }))
        return;
    }
    abandonShutdown();
  }

  // The threads still at work (a finalisation waiting for a peer, a
  // context joining a worker inside a call) are left as they are: the
  // process ends without running them, or any static destructor, to the
  // end. Handlers registered with std::at_quick_exit still run (they remove
  // what must not outlive the process, such as shared-memory segments).
  void Manager::Impl::abandonShutdown()
  {
    RTC_WARN_STR("The shut-down did not end within "
                 << signalShutdownBound.count() << " ms of the signal; abandoned while "
                 << shutdownStage.load() << "; not finalised: " << unfinalisedComponents() << ".");
    loadable.stop();
    int status = 0;
    if (!namesUnbound)
      {
        std::cerr << "shut-down abandoned: naming entries of this process may remain "
                     "(a naming service did not answer)"
                  << std::endl;
        status = 1;
      }
    std::quick_exit(status);
  }

  void Manager::Impl::endAtOnce(int signum)
  {
    RTC_WARN_STR(signalName(signum)
                 << " received again: ending at once while " << shutdownStage.load()
                 << "; not finalised: " << unfinalisedComponents() << ".");
    std::cerr << signalName(signum) << " received again: ending at once, the shut-down unfinished"
              << (namesUnbound ? "" : " (naming entries of this process may remain)") << std::endl;
    loadable.stop();
    std::quick_exit(128 + signum);
  }

  // Instance names of the components still registered or kept for the end
  // of the shut-down; "none" when there are none. A component leaves these
  // lists before it is destroyed, so every one named here is alive.
  std::string Manager::Impl::unfinalisedComponents()
  {
    std::string names;
    std::lock_guard<std::mutex> guard(componentsMutex);
    std::vector<RTObject_impl*> left = components;
    left.insert(left.end(), orphans.begin(), orphans.end());
    for (RTObject_impl* comp : left)
      names += (names.empty() ? "" : ", ") + std::string(comp->getInstanceName());
    return names.empty() ? "none" : names;
  }

  void Manager::Impl::unbindNames()
  {
    namesUnbound = !naming || naming->unbindAll();
    if (!namesUnbound)
      RTC_ERROR(("Naming entries of this process may remain: a naming service did not answer."));
  }

  // Tools stop reaching the manager with its names; requests already
  // running in the servant end before the ORB goes down.
  void Manager::Impl::withdrawManagerServant()
  {
    if (servant == nullptr)
      return;
    servant->withdraw();
    servant->deactivate();
  }

  void Manager::Impl::releaseManagerServant()
  {
    if (servant != nullptr)
      servant->_remove_ref();
    servant = nullptr;
  }

  // A shut-down that may have left this process's names in a naming
  // service ends the process with status 1 instead of returning.
  void Manager::Impl::exitIfNamesRemain()
  {
    if (namesUnbound)
      return;
    std::cerr << "shut down, but naming entries of this process may remain "
                 "(a naming service did not answer)"
              << std::endl;
    std::quick_exit(1);
  }

  void Manager::Impl::exitComponents()
  {
    std::vector<RTObject_impl*> living;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      living = components;
    }
    for (RTObject_impl* comp : living)
      {
        RTC_PARANOID_STR(comp->getProperties());
        try
          {
            comp->exit();
          }
        catch (...)
          {
            RTC_WARN_STR("exit() of " << comp->getInstanceName()
                                      << " failed: " << caughtExceptionText());
          }
      }
  }

  void Manager::Impl::destroyFinalisedComponents()
  {
    std::lock_guard<std::mutex> deletion(deletionMutex);
    std::vector<RTObject_impl*> all;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      all = components;
      for (RTObject_impl* comp : pendingDeletion)
        if (std::find(all.begin(), all.end(), comp) == all.end())
          all.push_back(comp);
    }
    for (RTObject_impl* comp : all)
      destroyComponent(comp);
  }

  // With requests held none can reach these any more; each component's
  // destructor deactivates its own servants while the POA still has them.
  void Manager::Impl::destroyOrphans()
  {
    std::lock_guard<std::mutex> deletion(deletionMutex);
    std::vector<std::pair<RTObject_impl*, FactoryBase*>> doomed;
    {
      std::lock_guard<std::mutex> guard(componentsMutex);
      for (RTObject_impl* comp : orphans)
        {
          auto it = createdBy.find(comp);
          if (it != createdBy.end())
            doomed.emplace_back(comp, it->second);
        }
      orphans.clear();
      createdBy.clear();
      createdAs.clear();
      finalised.clear();
      pendingDeletion.clear();
    }
    for (auto& entry : doomed)
      entry.second->destroy(entry.first);
  }

  // Afterwards no request reaches a servant and none is still running;
  // new ones wait (and fail once the POA manager is deactivated).
  void Manager::Impl::holdRequests()
  {
    try
      {
        if (!CORBA::is_nil(poaManager))
          poaManager->hold_requests(true);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("POA manager hold_requests failed: " << e._name());
      }
  }

  void Manager::Impl::deactivatePOAManager()
  {
    try
      {
        if (!CORBA::is_nil(poaManager))
          poaManager->deactivate(false, true);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("POA manager deactivation failed: " << e._name());
      }
  }

  void Manager::Impl::destroyPOA()
  {
    try
      {
        if (!CORBA::is_nil(poa))
          poa->destroy(false, true);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("POA destruction failed: " << e._name());
      }
    poaManager = PortableServer::POAManager::_nil();
    poa = PortableServer::POA::_nil();
  }

  // Shuts the ORB down, waits until no thread is inside ORB::run() and
  // destroys it.
  void Manager::Impl::shutdownORB()
  {
    if (CORBA::is_nil(orb))
      return;
    try
      {
        orb->shutdown(true);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("ORB shutdown failed: " << e._name());
      }
    {
      std::unique_lock<std::mutex> lock(stateMutex);
      stateChanged.wait(lock, [&] { return !orbRunning; });
    }
    if (orbRunner.joinable())
      orbRunner.join();
    try
      {
        orb->destroy();
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("ORB destruction failed: " << e._name());
      }
    catch (...)
      {
        // omniORB refuses (fatalException) while servants are still active.
        RTC_ERROR(("ORB destruction failed: objects are still active."));
      }
  }
} // namespace RTC
