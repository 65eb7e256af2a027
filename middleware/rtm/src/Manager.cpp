// The manager's start-up (init, instance, the ORB, naming and the servant),
// its activation and running, and what it hands out.
#include "detail/ManagerImpl.h"

#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/RTObject.h>

#include "detail/LogSettings.h"
#include "detail/ManagerServant.h"
#include "detail/ModuleScan.h"
#include "detail/OrbOptions.h"
#include "detail/ReleasedBehaviour.h"
#include "detail/StartupLinks.h"

#include <coil/stringutil.h>

#include <cstdlib>
#include <iostream>

namespace RTC
{
  namespace
  {
    // The listing of loadable modules runs rtcprof on each new module file,
    // several at once; one that has not ended within its bound is killed
    // and the file left out, and the listing as a whole ends within its
    // own bound (files it did not get to are read by the next listing).
    // rtcprof takes milliseconds on a sound module.
    const detail::ModuleScanBounds moduleScanBounds{std::chrono::seconds(2),
                                                    std::chrono::seconds(4), 8};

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
  } // namespace

  Manager::Impl::Impl(Manager& owner)
    : self(owner), rtclog(detail::managerLogger()),
      loadable(detail::layerProfileProgram(), moduleScanBounds)
  {
  }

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
    if (!detail::isYes(config.getProperty("manager.corba_servant"), true) || CORBA::is_nil(poa))
      return;
    servant = new detail::ManagerServant(self, configMutex, [this] {
      std::vector<RTObject_var> refs;
      registry.visitListed(
        [&](RTObject_impl* comp) { refs.push_back(RTObject::_duplicate(comp->getObjRef())); });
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
    if (!detail::isYes(config.getProperty("naming.enable"), true))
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

  // --- what the manager hands out ----------------------------------------------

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
} // namespace RTC
