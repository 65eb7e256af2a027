// Steps per second of a stepwise master.
//
//   bench_stepping host --components N [manager options]
//     hosts N "bench_null" components (execution does nothing), each owning a
//     stepwise context of its own; serves until SIGINT or SIGTERM.
//   bench_stepping drive --naming HOST:PORT --seconds S --windows W NAME...
//     resolves the components NAME... (naming-service paths, owner first),
//     gives the owner's context the highest rate (1000000: a period of 1 us,
//     so that a master woken at a step's end begins the next at once),
//     adds the others to the owner's context, activates every component in
//     its own context, waits until the master steps, then counts steps over
//     W windows of S seconds. Prints "poll_sleep_us,<median>" (a 1 ms sleep
//     of the kind that paces the completion poll, on a thread with the
//     stepping loop's timer slack, as measured here), one
//     "window,<index>,<steps per second>" line per window, and, measured
//     here on the last member while it steps, the median round trips of the
//     two calls the master's status check makes per member and iteration:
//     back to back on one reference ("owned_contexts_us,<median>" and
//     "component_state_us,<median>"), and as the status check makes them
//     after a step: each pair after a 1 ms pause, the state read from the
//     first context of the list just returned ("idle_owned_contexts_us,
//     <median>" for the first call alone, "status_pair_us,<median>" for both).
#include "stepwise/StepwiseExecutionContext.h"
#include "StepwiseExecutionContext.hh"

#include <rtm/CorbaNaming.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/idl/RTCStub.h>

#include <coil/Time.h>
#include <coil/TimeValue.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace
{
  const char* nullSpec[] = {"implementation_id",
                            "bench_null",
                            "type_name",
                            "bench_null",
                            "description",
                            "executes nothing",
                            "version",
                            "1.0.0",
                            "vendor",
                            "bench",
                            "category",
                            "Bench",
                            "activity_type",
                            "PERIODIC",
                            "kind",
                            "DataFlowComponent",
                            "max_instance",
                            "64",
                            "language",
                            "C++",
                            "lang_type",
                            "compile",
                            ""};

  class NullComponent : public RTC::DataFlowComponentBase
  {
  public:
    explicit NullComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager)
    {
      StepwiseExecutionContextInit(manager);
    }

  protected:
    RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return RTC::RTC_OK; }
  };

  RTC::RTObject_impl* createNull(RTC::Manager* manager)
  {
    return new NullComponent(manager);
  }
  void deleteNull(RTC::RTObject_impl* component)
  {
    delete component;
  }

  int g_components = 1;

  void hostInit(RTC::Manager* manager)
  {
    coil::Properties profile(nullSpec);
    manager->registerFactory(profile, createNull, deleteNull);
    for (int i = 0; i < g_components; ++i)
      if (manager->createComponent("bench_null") == nullptr)
        {
          std::cerr << "bench_stepping: component create failed." << std::endl;
          std::abort();
        }
  }

  int runHost(std::vector<char*> managerArgs)
  {
    managerArgs.push_back(nullptr);
    RTC::Manager* manager =
      RTC::Manager::init(static_cast<int>(managerArgs.size() - 1), managerArgs.data());
    manager->setModuleInitProc(hostInit);
    manager->activateManager();
    manager->runManager(false);
    return 0;
  }

  const coil::TimeValue pollSleep(0, 1000);

  // Median duration of call() over 200 calls; pause() runs before each call,
  // outside the measurement.
  template <class Call, class Pause>
  double medianMicroseconds(Call call, Pause pause)
  {
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i)
      {
        pause();
        const auto start = std::chrono::steady_clock::now();
        call();
        samples.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
      }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
  }

  template <class Call>
  double medianCallMicroseconds(Call call)
  {
    return medianMicroseconds(call, [] {});
  }

  // Calls made as the status check makes them: after the step's 1 ms of
  // quiet, when the member's process has been idle.
  template <class Call>
  double medianCallAfterPauseMicroseconds(Call call)
  {
    return medianMicroseconds(call, [] { coil::sleep(pollSleep); });
  }

  // The stepping loop sleeps with the finest timer slack; the sleep is
  // measured on a thread that does the same, so that it shows what paces
  // the loop's completion poll.
  double medianPollSleepMicroseconds()
  {
    double median = 0.0;
    std::thread sampler([&median] {
#ifdef __linux__
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
      median = medianCallMicroseconds([] { coil::sleep(pollSleep); });
    });
    sampler.join();
    return median;
  }

  struct DriveOptions
  {
    std::string naming;
    double seconds = 2.0;
    int windows = 5;
    std::vector<std::string> names;
  };

  int fail(const std::string& what)
  {
    std::cerr << "bench_stepping: " << what << std::endl;
    return 1;
  }

  int runDrive(const DriveOptions& options, int argc, char** argv)
  {
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    RTC::CorbaNaming naming(orb.in(), options.naming.c_str());
    std::vector<RTC::RTObject_var> components;
    for (const std::string& name : options.names)
      {
        CORBA::Object_var object = naming.resolve(name.c_str());
        RTC::RTObject_var component = RTC::RTObject::_narrow(object.in());
        if (CORBA::is_nil(component.in()))
          return fail("no component " + name);
        components.push_back(component);
      }
    RTC::ExecutionContextList_var owned = components.front()->get_owned_contexts();
    if (owned->length() == 0)
      return fail("the owner has no context");
    RTC::ExecutionContext_var master = RTC::ExecutionContext::_duplicate(owned[0].in());
    RTC::ExecutionContextService_var masterService =
      RTC::ExecutionContextService::_narrow(master.in());
    RTC::ExecutionContextProfile_var profile = masterService->get_profile();
    CORBA::Object_var serviceObject =
      orb->string_to_object(NVUtil::toString(profile->properties, "IOR").c_str());
    RTC::StepwiseExecutionContextService_var service =
      RTC::StepwiseExecutionContextService::_narrow(serviceObject.in());
    if (CORBA::is_nil(service.in()))
      return fail("the owner's context has no stepwise service");

    const double highestRate = 1000000.0;
    if (master->set_rate(highestRate) != RTC::RTC_OK)
      return fail("set_rate failed on the owner's context");
    for (std::size_t i = 1; i < components.size(); ++i)
      if (master->add_component(components[i].in()) != RTC::RTC_OK)
        return fail("add_component failed for " + options.names[i]);
    for (RTC::RTObject_var& component : components)
      {
        RTC::ExecutionContextList_var own = component->get_owned_contexts();
        if (own->length() == 0 || own[0]->activate_component(component.in()) != RTC::RTC_OK)
          return fail("activation failed");
      }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With the owner alone the context is no master and never steps.
    if (components.size() > 1)
      while (service->get_stepwise_status() != RTC::ALL_ACTIVATED)
        {
          if (std::chrono::steady_clock::now() > deadline)
            return fail("the master did not start stepping");
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }

    std::cout << "poll_sleep_us," << medianPollSleepMicroseconds() << std::endl;
    if (components.size() == 1)
      return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm-up
    for (int window = 0; window < options.windows; ++window)
      {
        const auto start = std::chrono::steady_clock::now();
        const CORBA::Long first = service->get_common_step_counter();
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        const CORBA::Long last = service->get_common_step_counter();
        const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "window," << window << ',' << (last - first) / elapsed << std::endl;
      }
    RTC::RTObject_ptr last = components.back().in();
    std::cout << "owned_contexts_us," << medianCallMicroseconds([&] {
      RTC::ExecutionContextList_var own = last->get_owned_contexts();
    }) << std::endl;
    RTC::ExecutionContextList_var lastOwn = last->get_owned_contexts();
    RTC::ExecutionContext_var lastContext = RTC::ExecutionContext::_duplicate(lastOwn[0].in());
    std::cout << "component_state_us,"
              << medianCallMicroseconds([&] { lastContext->get_component_state(last); })
              << std::endl;
    std::cout << "idle_owned_contexts_us," << medianCallAfterPauseMicroseconds([&] {
      RTC::ExecutionContextList_var own = last->get_owned_contexts();
    }) << std::endl;
    std::cout << "status_pair_us," << medianCallAfterPauseMicroseconds([&] {
      RTC::ExecutionContextList_var own = last->get_owned_contexts();
      own[0]->get_component_state(last);
    }) << std::endl;
    for (RTC::RTObject_var& component : components)
      {
        RTC::ExecutionContextList_var own = component->get_owned_contexts();
        if (own->length() != 0)
          own[0]->deactivate_component(component.in());
      }
    orb->destroy();
    return 0;
  }
} // namespace

int main(int argc, char** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "host")
    {
      std::vector<char*> managerArgs{argv[0]};
      for (int i = 2; i < argc; ++i)
        {
          if (std::string(argv[i]) == "--components" && i + 1 < argc)
            g_components = std::max(1, std::atoi(argv[++i]));
          else
            managerArgs.push_back(argv[i]);
        }
      return runHost(managerArgs);
    }
  if (mode == "drive")
    {
      DriveOptions options;
      std::vector<char*> orbArgs{argv[0]};
      for (int i = 2; i < argc; ++i)
        {
          const std::string arg = argv[i];
          if (arg == "--naming" && i + 1 < argc)
            options.naming = argv[++i];
          else if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
          else if (arg == "--windows" && i + 1 < argc)
            options.windows = std::atoi(argv[++i]);
          else if (arg.rfind("-ORB", 0) == 0 && i + 1 < argc)
            {
              orbArgs.push_back(argv[i]);
              orbArgs.push_back(argv[++i]);
            }
          else
            options.names.push_back(arg);
        }
      if (options.naming.empty() || options.names.empty())
        return fail("drive needs --naming HOST:PORT and the components' names");
      int orbArgc = static_cast<int>(orbArgs.size());
      orbArgs.push_back(nullptr);
      return runDrive(options, orbArgc, orbArgs.data());
    }
  std::cerr << "usage: bench_stepping host --components N [manager options]\n"
               "       bench_stepping drive --naming HOST:PORT [--seconds S] [--windows W] NAME..."
            << std::endl;
  return 2;
}
