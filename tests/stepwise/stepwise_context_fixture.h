// In-process stepwise systems: one manager in the test process whose
// components of type "StepProbe" each own a stepwise context, and whose log
// (level PARANOID) the tests read back.
#ifndef TESTS_STEPWISE_STEPWISE_CONTEXT_FIXTURE_H
#define TESTS_STEPWISE_STEPWISE_CONTEXT_FIXTURE_H

#include "stepwise/StepwiseExecutionContext.h"

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>

#include "support/TempDir.h"
#include "support/Eventually.h"
#include "support/InProcessManager.h"
#include "support/LogText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace stepwise_context_test
{
  using namespace std::chrono_literals;

  using test_support::eventually;

  // Instance names of StepProbes whose destructor has run.
  struct DestroyedProbes
  {
    // Guards names, since a component may be destroyed on another thread while a test is polling
    // the set.
    std::mutex mutex;
    std::set<std::string> names;
  };
  inline DestroyedProbes& destroyedProbes()
  {
    // Built on first use and shared by the whole process, so the probe destructors and the waiting
    // Probe::exit() see the same set.
    static DestroyedProbes probes;
    return probes;
  }

  // A component that records its callbacks in order ("activated",
  // "execute", ...) and can be told to fail, to report missing data to a
  // stepwise service, or to hold its execution until released.
  class StepProbe : public RTC::DataFlowComponentBase
  {
  public:
    explicit StepProbe(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
    ~StepProbe() override
    {
      std::lock_guard<std::mutex> guard(destroyedProbes().mutex);
      // Uses the name saved by onInitialize(). This entry is the signal Probe::exit() waits for.
      destroyedProbes().names.insert(m_instance);
    }

    // Returns a copy made under the lock, so the caller can walk it while the context's threads go
    // on recording.
    std::vector<std::string> events() const
    {
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      return m_events;
    }
    int count(const std::string& event) const
    {
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      int n = 0;
      for (const std::string& e : m_events)
        n += e == event;
      return n;
    }
    void clearEvents()
    {
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      m_events.clear();
    }

    // The next `reports` executions each send notify_no_data with this
    // component's naming name to `service`.
    void reportNoData(RTC::StepwiseExecutionContextService_ptr service, int reports)
    {
      // The events mutex also covers the reporting fields, so an execution cannot pair a new count
      // with the previous service.
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      // The member releases what it holds, so it needs a reference of its own; the caller keeps
      // the one passed in.
      m_noDataService = RTC::StepwiseExecutionContextService::_duplicate(service);
      m_noDataReports = reports;
    }

    // While held, an execution waits (bounded) until released.
    void holdExecution(bool hold) { m_hold = hold; }

    // From now on get_owned_contexts names `context` alone: the component's
    // own context, as a master finds it, lies elsewhere.
    void ownContextElsewhere(RTC::ExecutionContext_ptr context)
    {
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      m_ownedElsewhere = RTC::ExecutionContext::_duplicate(context);
    }

    RTC::ExecutionContextList* get_owned_contexts() throw(CORBA::SystemException) override
    {
      {
        // The inner block ends the lock before the base class is called, so its work runs without
        // the mutex held.
        std::lock_guard<std::mutex> guard(m_eventsMutex);
        if (!CORBA::is_nil(m_ownedElsewhere.in()))
          {
            // The caller owns the returned list and its element, hence a fresh list and a
            // duplicated reference on each call.
            RTC::ExecutionContextList* list = new RTC::ExecutionContextList;
            list->length(1);
            (*list)[0] = RTC::ExecutionContext::_duplicate(m_ownedElsewhere.in());
            return list;
          }
      }
      return RTC::DataFlowComponentBase::get_owned_contexts();
    }

    // Needs at least one naming name, as front() on an empty list is undefined.
    std::string namingName() { return getNamingNames().front(); }

    // Atomic because the test thread sets these while a context thread reads them. A change
    // applies from the next callback that checks the flag.
    std::atomic<bool> failExecute{false};
    std::atomic<bool> failActivate{false};
    std::atomic<bool> failReset{false};

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      m_instance = getInstanceName();
      return RTC::RTC_OK;
    }
    RTC::ReturnCode_t onStartup(RTC::UniqueId) override { return record("startup"); }
    RTC::ReturnCode_t onShutdown(RTC::UniqueId) override { return record("shutdown"); }
    RTC::ReturnCode_t onActivated(RTC::UniqueId) override
    {
      // Recorded before the outcome is chosen, so a failed activation still shows up as
      // "activated".
      record("activated");
      return failActivate ? RTC::RTC_ERROR : RTC::RTC_OK;
    }
    RTC::ReturnCode_t onDeactivated(RTC::UniqueId) override { return record("deactivated"); }
    RTC::ReturnCode_t onAborting(RTC::UniqueId) override { return record("aborting"); }
    RTC::ReturnCode_t onError(RTC::UniqueId) override { return record("error"); }
    RTC::ReturnCode_t onReset(RTC::UniqueId) override
    {
      record("reset");
      return failReset ? RTC::RTC_ERROR : RTC::RTC_OK;
    }
    RTC::ReturnCode_t onRateChanged(RTC::UniqueId) override { return record("rate_changed"); }
    RTC::ReturnCode_t onStateUpdate(RTC::UniqueId) override { return record("state_update"); }
    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      // Recorded before the hold, so a test can wait for count("execute") to rise and then know
      // that an execution has begun.
      record("execute");
      // Bounds the hold: a test that ends early without releasing it delays the context's thread
      // by ten seconds at most instead of blocking it for good.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (m_hold && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      // The service is copied out under the lock and called after it is released, so other threads
      // can still read or record events during the call. With reports = 2 the next two executions
      // send a notification and the third sends none.
      RTC::StepwiseExecutionContextService_var service;
      {
        std::lock_guard<std::mutex> guard(m_eventsMutex);
        if (m_noDataReports > 0)
          {
            --m_noDataReports;
            // The duplicate keeps the service reference valid for this call even if reportNoData()
            // replaces the member meanwhile.
            service = RTC::StepwiseExecutionContextService::_duplicate(m_noDataService.in());
          }
      }
      if (!CORBA::is_nil(service.in()))
        service->notify_no_data(namingName().c_str());
      // Checked last, so an execution told to fail has already been recorded and has sent its
      // report.
      return failExecute ? RTC::RTC_ERROR : RTC::RTC_OK;
    }

  private:
    // Returns RTC_OK so that callbacks with no failure switch can return its result directly.
    RTC::ReturnCode_t record(const char* event)
    {
      std::lock_guard<std::mutex> guard(m_eventsMutex);
      m_events.push_back(event);
      return RTC::RTC_OK;
    }

    std::string m_instance;
    // Mutable so that the const readers events() and count() can lock it.
    mutable std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
    RTC::StepwiseExecutionContextService_var m_noDataService;
    int m_noDataReports = 0;
    RTC::ExecutionContext_var m_ownedElsewhere;
    std::atomic<bool> m_hold{false};
  };

  // The process's manager: no naming service, serving on 127.0.0.1, the
  // StepProbe type owning stepwise contexts at the given rate, every log
  // line written to one file.
  class StepwiseManager : public ::testing::Environment
  {
  public:
    // GoogleTest takes ownership of the environment and deletes it, so there is no matching
    // delete. The call has to come before the tests are run.
    static void install() { ::testing::AddGlobalTestEnvironment(new StepwiseManager); }
    static std::string logFile() { return logFileName(); }

    void SetUp() override
    {
      // The directory comes first because the log path handed to the manager lies inside it.
      m_dir.reset(new TempDir("stepwise-context"));
      logFileName() = m_dir->file("rtc.log");
      RTC::Manager* manager = test_support::startInProcessManager(
        logFileName(), {"exec_cxt.periodic.type:StepwiseExecutionContext",
                        "exec_cxt.periodic.rate:1000", "logger.log_level:PARANOID"});
      ASSERT_NE(nullptr, manager);
      // Done before any component is created, since each StepProbe is to own a context of the type
      // named in the settings above.
      ASSERT_TRUE(StepwiseExecutionContextInit(manager));
      coil::Properties profile;
      // The type name here is what Probe passes to createComponent(), so the two must stay the
      // same.
      const char* entries[][2] = {{"implementation_id", "StepProbe"},
                                  {"type_name", "StepProbe"},
                                  {"description", "stepwise probe"},
                                  {"version", "1.0.0"},
                                  {"vendor", "test"},
                                  {"category", "test"},
                                  {"activity_type", "PERIODIC"},
                                  {"kind", "DataFlowComponent"},
                                  {"max_instance", "100"},
                                  {"language", "C++"},
                                  {"lang_type", "compile"}};
      for (const auto& entry : entries)
        profile.setProperty(entry[0], entry[1]);
      ASSERT_TRUE(
        manager->registerFactory(profile, RTC::Create<StepProbe>, RTC::Delete<StepProbe>));
    }

    void TearDown() override
    {
      // The manager goes down before the directory is removed, because its log file is in there.
      RTC::Manager::instance().shutdown();
      m_dir.reset();
    }

  private:
    // Static storage lets LogMark find the file without holding the environment object. The name
    // is empty until SetUp() has run.
    static std::string& logFileName()
    {
      static std::string name;
      return name;
    }
    std::unique_ptr<TempDir> m_dir;
  };

  // Sets a key of the manager's configuration for its lifetime (contexts
  // built meanwhile read it) and then puts the earlier value back.
  class ManagerSetting
  {
  public:
    ManagerSetting(const std::string& key, const std::string& value)
      : m_key(key), m_earlier(RTC::Manager::instance().getConfig().getProperty(key))
    {
      RTC::Manager::instance().getConfig().setProperty(key, value);
    }
    ~ManagerSetting() { RTC::Manager::instance().getConfig().setProperty(m_key, m_earlier); }
    ManagerSetting(const ManagerSetting&) = delete;
    ManagerSetting& operator=(const ManagerSetting&) = delete;

  private:
    std::string m_key;
    std::string m_earlier;
  };

  // The key that chooses how a stepping loop learns that a step has ended.
  const char* const stepEndKey = "exec_cxt.stepwise.step_end";

  // The log lines written after the mark was set.
  class LogMark
  {
  public:
    // Remembers the file's present size; lines() skips that much. Set the mark before the action
    // whose log lines are wanted.
    LogMark() : m_offset(fileSize()) {}

    std::vector<std::string> lines() const
    {
      std::ifstream in(StepwiseManager::logFile());
      in.seekg(m_offset);
      std::vector<std::string> found;
      for (std::string line; std::getline(in, line);)
        found.push_back(test_support::withoutColour(line));
      return found;
    }
    // Lines in which the logger `logger` wrote exactly `message`.
    int count(const std::string& logger, const std::string& message) const
    {
      const std::string tail = " " + logger + ": " + message;
      int n = 0;
      for (const std::string& line : lines())
        n += line.size() >= tail.size() &&
             line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
      return n;
    }
    // Lines in which the logger wrote a message starting with `prefix`.
    int countStartingWith(const std::string& logger, const std::string& prefix) const
    {
      const std::string head = " " + logger + ": " + prefix;
      int n = 0;
      for (const std::string& line : lines())
        n += line.find(head) != std::string::npos;
      return n;
    }
    bool has(const std::string& logger, const std::string& message) const
    {
      return count(logger, message) > 0;
    }

  private:
    static std::streamoff fileSize()
    {
      // Opening at the end makes tellg() return the size. If the file cannot be opened the mark is
      // 0, which means reading from the start.
      std::ifstream in(StepwiseManager::logFile(), std::ios::ate);
      return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    std::streamoff m_offset;
  };

  // Waits until the loop of the context that logs as `logger` has run a
  // thousand whole cycles since `mark` was set: it reports its timing once
  // every 1001 cycles, and two reports span that many. A check that
  // something does not happen while the loop runs waits for this first.
  inline bool cyclesRanSince(const LogMark& mark, const std::string& logger)
  {
    return eventually([&] { return mark.countStartingWith(logger, "Execution: ") >= 2; });
  }

  // A StepProbe created through the manager, with its own stepwise context;
  // exited and awaited on destruction.
  class Probe
  {
  public:
    // args: the manager's component arguments ("StepProbe?key=value").
    explicit Probe(const std::string& args = "StepProbe")
    {
      RTC::RTObject_impl* created = RTC::Manager::instance().createComponent(args.c_str());
      if (created == nullptr)
        throw std::runtime_error("StepProbe could not be created");
      m_comp = dynamic_cast<StepProbe*>(created);
      m_instance = m_comp->getInstanceName();
      // Kept apart from m_comp because exit() still needs the reference after the pointer has been
      // cleared.
      m_ref = RTC::RTObject::_duplicate(m_comp->getObjRef());
      RTC::ExecutionContextList_var owned = m_ref->get_owned_contexts();
      // The context is served by this process's own POA, so its reference can be turned back into
      // the C++ object. That gives tests the methods the remote interface does not offer.
      PortableServer::Servant servant =
        RTC::Manager::instance().getPOA()->reference_to_servant(owned[0].in());
      m_context = dynamic_cast<RTC::StepwiseExecutionContext*>(servant);
      servant->_remove_ref(); // the component keeps the context alive
      if (m_context == nullptr)
        throw std::runtime_error("the owned context is no stepwise context");
    }
    // Harmless after an explicit exit(), which leaves m_comp null and so makes this call return at
    // once.
    ~Probe() { exit(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Exits the component; true once it (and with it its context) is gone.
    bool exit()
    {
      if (m_comp == nullptr)
        return true;
      // Both pointers are dropped before the component is told to exit, since the objects behind
      // them go away with it. comp(), ec(), state() and service() must not be used from here on.
      m_comp = nullptr;
      m_context = nullptr;
      try
        {
          m_ref->exit();
        }
      catch (const CORBA::Exception&)
        {
        }
      // An exception from the call above does not decide the result; the destructor's entry does.
      // It may come after the call has returned, so it is polled for up to 20 seconds.
      return eventually(
        [&] {
          std::lock_guard<std::mutex> guard(destroyedProbes().mutex);
          return destroyedProbes().names.count(m_instance) != 0;
        },
        20s);
    }

    StepProbe& comp() { return *m_comp; }
    RTC::StepwiseExecutionContext& ec() { return *m_context; }
    RTC::RTObject_ptr ref() { return m_ref.in(); }
    const std::string& instance() const { return m_instance; }
    // The context logs under this name only once its loop thread has taken over the owner's name;
    // before that it uses plain stepwise_ec.
    std::string logger() const { return "stepwise_ec_" + m_instance; }
    std::string namingName() { return m_comp->namingName(); }

    // The context's stepwise service, from its "IOR" property.
    RTC::StepwiseExecutionContextService_ptr service()
    {
      // The profile carries the service as a stringified reference, which the ORB turns back into
      // an object. The narrow returns a new reference, so keep the result in a _var.
      RTC::ExecutionContextProfile_var profile = m_context->get_profile();
      const std::string ior = NVUtil::toString(profile->properties, "IOR");
      CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(ior.c_str());
      return RTC::StepwiseExecutionContextService::_narrow(obj.in());
    }

    // Asks this component's own context, not a master it may have joined.
    RTC::LifeCycleState state() { return m_context->get_component_state(m_ref.in()); }
    bool reaches(RTC::LifeCycleState wanted)
    {
      return eventually([&] { return state() == wanted; });
    }

  private:
    StepProbe* m_comp = nullptr;
    RTC::StepwiseExecutionContext* m_context = nullptr;
    RTC::RTObject_var m_ref;
    std::string m_instance;
  };

  // Keeps order and repeats, so comparing the whole vector also catches a property that was added
  // twice.
  inline std::vector<std::string> propertyNames(RTC::StepwiseExecutionContext& ec)
  {
    RTC::ExecutionContextProfile_var profile = ec.get_profile();
    std::vector<std::string> names;
    for (CORBA::ULong i = 0; i < profile->properties.length(); ++i)
      names.push_back(profile->properties[i].name.in());
    return names;
  }
} // namespace stepwise_context_test

#endif // TESTS_STEPWISE_STEPWISE_CONTEXT_FIXTURE_H
