// The manager's state and the steps its public operations are made of,
// shared by the files that implement it: start-up and running
// (Manager.cpp), components (ManagerComponents.cpp), factories and modules
// (ManagerModules.cpp), the settings it reads and hands to components
// (ManagerSettings.cpp) and the shut-down (ManagerShutdown.cpp).
//
// Its locks, in order: one may be taken while one above it is held, never
// the other way round.
//   deletionMutex   serialises the deletion of components
//   creationMutex   held while a component is made and configured
//   configMutex     the configuration a tool may change; taken before a
//                   component's own locks
//   factoriesMutex  the factories; the module list's own lock
//                   (LoadedModules) is taken under it
//   the registry's  the component records (ComponentRegistry)
//   stateMutex      the shut-down state
// No remote call is made while one of the last three is held, and no other
// lock of the manager's is taken but the module list's.
#ifndef RTM_DETAIL_MANAGERIMPL_H
#define RTM_DETAIL_MANAGERIMPL_H

#include <rtm/Manager.h>
#include <rtm/SystemLogger.h>

#include "detail/ComponentRegistry.h"
#include "detail/LoadableModuleScan.h"
#include "detail/LoadedModules.h"
#include "detail/ManagerConfiguration.h"
#include "detail/ModulePaths.h"
#include "detail/NamingManager.h"
#include "detail/ShutdownSignals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RTC
{
  namespace detail
  {
    class ManagerServant;

    // A yes/no setting; `defaultValue` when it is neither.
    bool isYes(const std::string& value, bool defaultValue);
  } // namespace detail

  struct Manager::Impl
  {
    explicit Impl(Manager& owner);

    // Start-up.
    void initialize(const detail::ManagerArguments& args);
    void initOrb();
    void initNaming();
    void initManagerServant();
    void logStartup();
    void warnOfIgnoredProfileCommand();
    void runOrb();

    // Settings.
    bool isMaster();
    // A configuration value a tool may change at run time.
    std::string setting(const char* key);
    void inheritManagerKeys(coil::Properties& prop);
    void configureComponent(RTObject_impl* comp);

    // Components.
    bool waitUntilReleased(RTObject_impl* comp);
    void destroyComponent(RTObject_impl* comp);
    void shutdownIfNoComponents();
    void maintain();
    void stopMaintenance();

    // Factories and modules.
    FactoryBase* findFactory(const coil::Properties& id);
    void preloadModules();
    bool loadModuleOf(const coil::Properties& id);
    std::vector<std::string> livingComponentsOf(const std::string& path);
    void removeFactoriesOf(const std::string& path);

    // Shut-down.
    bool shutdownStarted();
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
    void destroyKeptComponents();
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
    // (set_configuration) while the manager reads them.
    std::mutex configMutex;

    // Guards factories, contextFactories and their code addresses.
    std::mutex factoriesMutex;
    std::vector<std::unique_ptr<FactoryBase>> factories;
    std::vector<std::unique_ptr<ECFactoryBase>> contextFactories;
    // The address of each factory's create function, to tell which module
    // a factory comes from.
    std::map<const FactoryBase*, const void*> factoryCode;
    std::map<std::string, const void*> contextFactoryCode;

    // Copied at start: later changes of the configuration do not move the
    // load path.
    detail::ModulePathRules moduleRules;
    detail::LoadedModules modules;
    // Held by createComponent from finding the factory until the component
    // is described with its execution-context type, and by unload while it
    // checks and removes a module: no component of a module is begun while
    // the module goes. Recursive: a constructor may create components.
    std::recursive_mutex creationMutex;
    // The listing of loadable modules; it locks nothing of the manager's
    // while it runs the profile program.
    detail::LoadableModuleScan loadable;

    // Serialises the deletion of components, so a component queued for
    // deletion is destroyed exactly once.
    std::mutex deletionMutex;
    detail::ComponentRegistry registry;
    std::thread maintenance;

    // Guards the shut-down state below.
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
} // namespace RTC

#endif
