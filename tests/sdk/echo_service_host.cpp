// A host of one service-port component, in the style generated component
// code has: $ECHO_ROLE "provider" creates EchoProvider0, whose port "echo"
// offers the Echo object "echo0"; "consumer" creates EchoConsumer0, whose
// port "echo" requires the Echo "echo1" and, while active, calls it once
// per provider it is given. Events go to standard output, one flushed line
// each: "event: served <text>", "event: reply <answer>", "event: call
// failed <exception>", "event: released".
#include "EchoService.hh"

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
  void printEvent(const std::string& what)
  {
    std::cout << "event: " << what << std::endl;
  }

  const char* const common[] = {"version",       "1.0.0",
                                "vendor",        "test",
                                "category",      "test",
                                "activity_type", "PERIODIC",
                                "kind",          "DataFlowComponent",
                                "max_instance",  "1",
                                "language",      "C++",
                                "lang_type",     "compile"};

  coil::Properties profileOf(const char* name)
  {
    coil::Properties profile;
    for (std::size_t i = 0; i + 1 < sizeof(common) / sizeof(common[0]); i += 2)
      profile.setProperty(common[i], common[i + 1]);
    profile.setProperty("implementation_id", name);
    profile.setProperty("type_name", name);
    profile.setProperty("description", name);
    return profile;
  }

  class EchoSVC_impl : public virtual POA_EchoTest::Echo,
                       public virtual PortableServer::RefCountServantBase
  {
  public:
    char* say(const char* text) override
    {
      printEvent(std::string("served ") + text);
      return CORBA::string_dup((std::string("echo: ") + text).c_str());
    }
  };

  bool isProvider()
  {
    const char* role = std::getenv("ECHO_ROLE");
    return role != nullptr && std::string(role) == "provider";
  }

  // EchoProvider or EchoConsumer, by the host's role.
  class EchoComponent : public RTC::DataFlowComponentBase
  {
  public:
    explicit EchoComponent(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_echoPort("echo")
    {
    }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      if (isProvider())
        m_echoPort.registerProvider("echo0", "Echo", m_echo0);
      else
        m_echoPort.registerConsumer("echo1", "Echo", m_echo1);
      addPort(m_echoPort);
      return RTC::RTC_OK;
    }

    // The consumer calls each provider it is given once.
    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      CORBA::Object_ptr held = m_echo1.getObject();
      if (CORBA::is_nil(held))
        {
          if (!CORBA::is_nil(m_called))
            printEvent("released");
          m_called = CORBA::Object::_nil();
          return RTC::RTC_OK;
        }
      if (!CORBA::is_nil(m_called) && held->_is_equivalent(m_called))
        return RTC::RTC_OK;
      m_called = CORBA::Object::_duplicate(held);
      try
        {
          CORBA::String_var answer = m_echo1->say("ping");
          printEvent(std::string("reply ") + answer.in());
        }
      catch (const CORBA::Exception& e)
        {
          printEvent(std::string("call failed ") + e._name());
        }
      return RTC::RTC_OK;
    }

  private:
    // The servant before the port: the port withdraws it when it ends.
    EchoSVC_impl m_echo0;
    RTC::CorbaPort m_echoPort;
    RTC::CorbaConsumer<EchoTest::Echo> m_echo1;
    CORBA::Object_var m_called; // the provider called last; touched by the context only
  };

  void moduleInit(RTC::Manager* manager)
  {
    const char* name = isProvider() ? "EchoProvider" : "EchoConsumer";
    coil::Properties profile = profileOf(name);
    manager->registerFactory(profile, RTC::Create<EchoComponent>, RTC::Delete<EchoComponent>);
    if (manager->createComponent(name) == nullptr)
      {
        std::cerr << "Component create failed." << std::endl;
        std::abort();
      }
  }
} // namespace

int main(int argc, char** argv)
{
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(moduleInit);
  manager->activateManager();
  manager->runManager(false);
  return 0;
}
