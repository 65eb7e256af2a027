// A component host for process-level tests: a standard manager main whose
// module init registers "TestComp" and creates one instance (or
// $TEST_COMP_COUNT of them). TestComp reports its life cycle on standard
// output, one flushed line per event: "event: <what> <instance>[ <value>]",
// its parameters' changes as it sees them too.
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace
{
  // Keys and values alternate, so an entry must be added as a pair and before the closing empty
  // string, which ends the list because moduleInit passes no length. The names after
  // "conf.default." match those that onInitialize binds.
  const char* testCompProfile[] = {
    "implementation_id",
    "TestComp",
    "type_name",
    "TestComp",
    "description",
    "test component",
    "version",
    "1.0.0",
    "vendor",
    "test",
    "category",
    "test",
    "activity_type",
    "PERIODIC",
    "kind",
    "DataFlowComponent",
    "max_instance",
    "10",
    "language",
    "C++",
    "lang_type",
    "compile",
    "conf.default.message",
    "hello",
    "conf.default.fail_execute",
    "0",
    "conf.__constraints__.fail_execute",
    "(0,1)",
    "",
  };

  // An empty value is dropped together with its separating space, so a message changed to the
  // empty string prints like an event without a value.
  void printEvent(const std::string& what, const std::string& instance,
                  const std::string& value = std::string())
  {
    std::cout << "event: " << what << " " << instance;
    if (!value.empty())
      std::cout << " " << value;
    // std::endl flushes, so a process reading the pipe gets the event at once and loses none if
    // this host is killed later.
    std::cout << std::endl;
  }

  class TestComp : public RTC::DataFlowComponentBase
  {
  public:
    explicit TestComp(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
    ~TestComp() override { printEvent("destroyed", m_instance); }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      // Copied once so that the later callbacks and the destructor all print the same name.
      m_instance = getInstanceName();
      bindParameter("message", m_message, "hello");
      bindParameter("fail_execute", m_failExecute, "0");
      printEvent("onInitialize", m_instance);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onFinalize() override
    {
      printEvent("onFinalize", m_instance);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onActivated(RTC::UniqueId) override
    {
      m_executedSinceActivation = false;
      printEvent("onActivated", m_instance);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onDeactivated(RTC::UniqueId) override
    {
      printEvent("onDeactivated", m_instance);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      // Execution is periodic, so only the first call after each activation is reported;
      // onActivated clears the flag.
      if (!m_executedSinceActivation)
        {
          m_executedSinceActivation = true;
          printEvent("onExecute", m_instance);
        }
      // m_lastMessage starts empty, so the first execution already reports the default "hello".
      // Activation doesn't reset it: a second activation with the same message prints nothing
      // here, and a change undone between two executions goes unseen.
      if (m_message != m_lastMessage)
        {
          m_lastMessage = m_message;
          printEvent("message", m_instance, m_message);
        }
      // Tested last, so an execution that fails has still reported its start and any new message.
      // Any value other than 0 throws, not just 1.
      if (m_failExecute != 0)
        throw std::runtime_error("fail_execute is set");
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onAborting(RTC::UniqueId) override
    {
      // Rearms the report for the error state being entered, so each such entry prints one
      // "onError" line however often onError is called.
      m_errorReported = false;
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onError(RTC::UniqueId) override
    {
      // The first call of an error period records the value that later calls compare with. If the
      // failure came with 1 and a test then sets 0, a later call finds 0 against 1, prints the
      // fail_execute event with value 0, and stays silent until the next change.
      if (!m_errorReported)
        {
          m_errorReported = true;
          m_reportedFailExecute = m_failExecute;
          printEvent("onError", m_instance);
        }
      // A value set in the error state reaches the bound variable after
      // this callback (on_error applies the configuration): the next call
      // reports it.
      if (m_failExecute != m_reportedFailExecute)
        {
          m_reportedFailExecute = m_failExecute;
          printEvent("fail_execute", m_instance, std::to_string(m_failExecute));
        }
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onReset(RTC::UniqueId) override
    {
      printEvent("onReset", m_instance);
      return RTC::RTC_OK;
    }

  private:
    std::string m_instance;
    std::string m_message;
    std::string m_lastMessage;
    int m_failExecute = 0;
    // Touched only by the thread of the component's execution context.
    bool m_executedSinceActivation = false;
    bool m_errorReported = false;
    int m_reportedFailExecute = 0;
  };

  int componentCount()
  {
    const char* text = std::getenv("TEST_COMP_COUNT");
    // Text that isn't a number gives 0, and then the host runs without any component.
    return text ? std::atoi(text) : 1;
  }

  void moduleInit(RTC::Manager* manager)
  {
    coil::Properties profile(testCompProfile);
    // The factory has to be registered before the loop, since createComponent finds it by the name
    // "TestComp".
    manager->registerFactory(profile, RTC::Create<TestComp>, RTC::Delete<TestComp>);
    for (int i = 0; i < componentCount(); ++i)
      {
        if (manager->createComponent("TestComp") == nullptr)
          {
            std::cerr << "Component create failed." << std::endl;
            // Ends the host at once, so a test sees a dead process instead of one with too few
            // components.
            std::abort();
          }
      }
  }
} // namespace

int main(int argc, char** argv)
{
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  // Must precede activateManager, which calls the procedure. runManager(false) then blocks this
  // thread until the manager shuts down.
  manager->setModuleInitProc(moduleInit);
  manager->activateManager();
  manager->runManager(false);
  return 0;
}
