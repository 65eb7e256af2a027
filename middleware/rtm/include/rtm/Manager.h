// The process-wide manager: configuration, ORB and POA, naming, factories,
// component life cycle and shut-down.
#ifndef RTM_MANAGER_H
#define RTM_MANAGER_H

#include <coil/Properties.h>
#include <rtm/ECFactory.h>
#include <rtm/Factory.h>
#include <rtm/NVUtil.h>
#include <rtm/RTC.h>

#include <omniORB4/CORBA.h>

#include <memory>
#include <string>
#include <vector>

namespace RTC
{
  class RTObject_impl;
  class ExecutionContextBase;
  class Manager;

  typedef RTObject_impl RtcBase;
  typedef void (*ModuleInitProc)(Manager* manager);

  class Manager
  {
  public:
    // First call builds the manager from the command line and the
    // configuration file; later calls return it and ignore their arguments.
    static Manager* init(int argc, char** argv);
    // The manager; builds it as init() with no arguments if none exists.
    static Manager& instance();

    // Called once, inside activateManager().
    void setModuleInitProc(ModuleInitProc proc);
    // Activates the POA manager, loads the preload modules, calls the
    // module init procedure, creates the pre-created components and
    // activates the pre-activated ones.
    // False (and nothing else done) when the POA manager cannot be activated.
    bool activateManager();
    // no_block false: serves requests in the calling thread and returns once
    // the manager has shut down; when its names may remain in a naming
    // service (one did not answer), it ends the process instead, with status
    // 1 and a message on stderr. true: serves in a thread of its own and
    // returns at once.
    void runManager(bool no_block = false);

    // The manager keeps its own copy of the profile. False when a factory
    // of the same implementation_id (and vendor, category, version where
    // the new profile gives them) exists.
    bool registerFactory(coil::Properties& profile, RtcNewFunc new_func, RtcDeleteFunc delete_func);
    // False when a context type of that name exists.
    bool registerECFactory(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func);

    // comp_args: "impl_id" or "RTC:vendor:category:impl_id:version", each
    // optionally followed by "?key=value&key=value". A type no factory
    // makes is looked for among the loadable modules (getLoadableModules),
    // and the first module that makes it is loaded. Null on any failure.
    RTObject_impl* createComponent(const char* comp_args);
    // ec_args: "TypeName" or "TypeName?key=value&...". Null if unknown.
    ExecutionContextBase* createContext(const char* ec_args);

    // Removes the component from the list and unbinds its names.
    void cleanupComponent(RTObject_impl* comp);
    // Deletes every component queued by notifyFinalized().
    void cleanupComponents();
    // Queues a finalised component; the manager's cleanup thread deletes it.
    void notifyFinalized(RTObject_impl* comp);

    // Adds the component to the list and binds every one of its naming names.
    bool registerComponent(RTObject_impl* comp);
    // Removes it from the list and unbinds its names.
    bool unregisterComponent(RTObject_impl* comp);
    // Unregisters the component, destroys it through its factory and, when
    // it was the last one and manager.shutdown_on_nortcs is set, shuts the
    // manager down.
    void deleteComponent(RTObject_impl* comp);
    void deleteComponent(const char* instance_name);
    RTObject_impl* getComponent(const char* instance_name);
    std::vector<RTObject_impl*> getComponents();

    // Loads a shared module and calls its init function with this manager.
    // fname: a bare file name, searched in manager.modules.load_path, a
    // relative path under one of those folders, or an absolute path when
    // manager.modules.abs_path_allowed is yes. initfunc: the init
    // function's name; empty means the file name up to its first "."
    // followed by "Init" ("Foo.so" gives FooInit). A module already loaded
    // is not initialised again. Every failure is logged at ERROR with the
    // file and the reason, and leaves nothing loaded:
    //   BAD_PARAMETER         empty name, no such file on the load path, a
    //                         file that is no regular file (a FIFO, a
    //                         device), or an init function the module does
    //                         not define itself (one of a library it uses)
    //   PRECONDITION_NOT_MET  the path is not allowed (absolute, URL,
    //                         outside the load path)
    //   RTC_ERROR             dlopen failed, or no such init function
    ReturnCode_t load(const char* fname, const char* initfunc);
    // fname: a "file_path" as getLoadedModules() lists it. Removes the
    // factories the module registered and closes it.
    //   BAD_PARAMETER         no module of that path is loaded
    //   PRECONDITION_NOT_MET  a component or execution context made by the
    //                         module still lives; the module stays loaded
    ReturnCode_t unload(const char* fname);
    // Unloads every module that can be unloaded, last loaded first.
    void unloadAll();
    // One entry per loaded module, in load order: "file_path" is the path
    // the module was opened by.
    std::vector<coil::Properties> getLoadedModules();
    // One entry per module file found in the module folders
    // (manager.modules.C++.load_paths, then manager.modules.load_path;
    // files "*.<manager.modules.C++.suffixes>"): the component profile the
    // layer's own rtcprof prints for it (never a configured command), plus
    // "module_file_name" and "module_file_path". Files without a profile
    // are left out. Each version of a file is profiled once, the listing
    // within a few seconds as a whole.
    std::vector<coil::Properties> getLoadableModules();
    // The profile of every registered component factory, in registration
    // order.
    std::vector<coil::Properties> getFactoryProfiles();

    // Borrowed references: the caller must not release them.
    CORBA::ORB_ptr getORB();
    PortableServer::POA_ptr getPOA();
    PortableServer::POAManager_ptr getPOAManager();

    coil::Properties& getConfig();

    // Starts (once) a thread that runs shutdown(); safe to call from any
    // thread, including a component's own request or execution thread.
    void terminate();
    // Unbinds every name, exits and destroys every component, takes the ORB
    // down and closes the logs; remote calls begun meanwhile are bounded.
    // Blocks until runManager() has returned (or its thread ended); runs
    // once, later calls return at once.
    //
    // SIGINT and SIGTERM call terminate(). A shut-down begun so that has not
    // ended 1.5 s after the signal is abandoned: the process ends with
    // std::quick_exit, status 0 (1 with a message on stderr when its names
    // may be left in a naming service). A repeated signal ends the process
    // at once, with std::quick_exit(128 + the signal number).
    void shutdown();
    // Waits until the manager has shut down.
    void join();

    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

  protected:
    Manager();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
  };
} // namespace RTC

#endif // RTM_MANAGER_H
