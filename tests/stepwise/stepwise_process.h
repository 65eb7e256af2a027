// The test process as a participant of a stepwise system: one manager,
// serving on 127.0.0.1, whose "corba.nameservers" names a naming service
// started for this process, and whose log the tests read back.
#ifndef TESTS_STEPWISE_STEPWISE_PROCESS_H
#define TESTS_STEPWISE_STEPWISE_PROCESS_H

#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "support/FreePort.h"
#include "support/InProcessManager.h"
#include "support/LogText.h"
#include "support/NamingService.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace stepwise_test
{
  // The manager is built before the naming service starts, so that the
  // process's one ORB is the manager's (loopback endpoint) and not the one
  // the naming-service fixture would create for itself.
  class StepwiseProcess : public ::testing::Environment
  {
  public:
    enum class Naming
    {
      AtStart,
      Later
    };
    // Manager options added after (and so overriding) the process's own;
    // given the process, whose address() is known by then.
    typedef std::function<std::vector<std::string>(const StepwiseProcess&)> Options;

    // Registers the process's environment; call once, at namespace scope.
    // The master search is repeated on every report unless `options` sets
    // "stepwise.master_search_interval".
    static StepwiseProcess* install(Naming naming = Naming::AtStart, Options options = nullptr)
    {
      currentProcess() = new StepwiseProcess(naming, std::move(options));
      ::testing::AddGlobalTestEnvironment(currentProcess());
      return currentProcess();
    }
    static StepwiseProcess& current() { return *currentProcess(); }

    void SetUp() override
    {
      m_dir.reset(new TempDir("stepwise"));
      m_port = freeLoopbackPort();
      std::vector<std::string> options = {"corba.nameservers:" + address(),
                                          "stepwise.master_search_interval:0"};
      if (m_options)
        for (const std::string& option : m_options(*this))
          options.push_back(option);
      ASSERT_NE(nullptr, test_support::startInProcessManager(logFile(), options));
      if (m_namingStart == Naming::AtStart)
        startNaming();
    }

    void TearDown() override
    {
      for (const std::function<void()>& cleanup : m_cleanups)
        cleanup();
      m_cleanups.clear();
      m_client.reset();
      RTC::Manager::instance().shutdown();
      m_naming.reset();
      m_dir.reset();
    }

    // Runs at the end of the process, while the manager still serves: for
    // servants kept across tests, which must be gone before its POA is.
    void beforeShutdown(std::function<void()> cleanup) { m_cleanups.push_back(std::move(cleanup)); }

    // Starts the naming service on the configured address.
    void startNaming()
    {
      m_naming.reset(new NamingService(m_port));
      m_client.reset(new RTC::CorbaNaming(orb(), address().c_str()));
    }

    // "127.0.0.1:PORT", as "corba.nameservers" holds it.
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string logFile() const { return m_dir->file("rtc.log"); }

    // The test side's client of the naming service.
    RTC::CorbaNaming& naming() { return *m_client; }

    // Unbinds everything bound at the root. Contexts are left to the naming
    // service rather than destroyed: a test may have bound a context inside
    // itself, or an object that only claims to be a context.
    void clearNaming()
    {
      CosNaming::NamingContext_ptr root = m_client->getRootContext();
      CosNaming::BindingList_var bindings;
      CosNaming::BindingIterator_var iterator;
      root->list(0, bindings, iterator);
      if (CORBA::is_nil(iterator))
        return;
      std::vector<CosNaming::Name> names;
      CosNaming::Binding_var binding;
      while (iterator->next_one(binding))
        names.push_back(binding->binding_name);
      iterator->destroy();
      for (const CosNaming::Name& name : names)
        root->unbind(name);
    }

    static CORBA::ORB_ptr orb() { return RTC::Manager::instance().getORB(); }
    static PortableServer::POA_ptr poa() { return RTC::Manager::instance().getPOA(); }

  private:
    StepwiseProcess(Naming naming, Options options)
      : m_namingStart(naming), m_options(std::move(options))
    {
    }

    static StepwiseProcess*& currentProcess()
    {
      static StepwiseProcess* process = nullptr;
      return process;
    }

    Naming m_namingStart;
    Options m_options;
    int m_port = 0;
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<NamingService> m_naming;
    std::unique_ptr<RTC::CorbaNaming> m_client;
    std::vector<std::function<void()>> m_cleanups;
  };

  // The messages that one logger writes at one level after the mark was set.
  class LogMark
  {
  public:
    LogMark() : m_offset(size()) {}

    // level: the label as printed ("ERROR", "WARNING", ...); logger: the
    // logger's name ("" for an unnamed one).
    std::vector<std::string> messages(const std::string& logger,
                                      const std::string& level = "ERROR") const
    {
      const std::string header = " " + level + ": " + logger + ": ";
      std::ifstream in(StepwiseProcess::current().logFile());
      in.seekg(m_offset);
      std::vector<std::string> found;
      for (std::string line; std::getline(in, line);)
        {
          line = test_support::withoutColour(line);
          const std::size_t at = line.find(header);
          if (at != std::string::npos)
            found.push_back(line.substr(at + header.size()));
        }
      return found;
    }

  private:
    static std::streamoff size()
    {
      std::ifstream in(StepwiseProcess::current().logFile(), std::ios::ate);
      return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }

    std::streamoff m_offset;
  };

  // {{"id", "kind"}, ...} as a CosNaming::Name.
  inline CosNaming::Name nameOf(std::initializer_list<std::pair<const char*, const char*>> parts)
  {
    CosNaming::Name name;
    name.length(static_cast<CORBA::ULong>(parts.size()));
    CORBA::ULong i = 0;
    for (const auto& part : parts)
      {
        name[i].id = part.first;
        name[i].kind = part.second;
        ++i;
      }
    return name;
  }

  // A component of this process with the given "naming.names" value, of a
  // stepwise system (its own context is to be a stepwise one) unless
  // another context type is given.
  class NamedComponent : public RTC::RTObject_impl
  {
  public:
    explicit NamedComponent(const std::string& namingNames,
                            const std::string& contextType = "StepwiseExecutionContext")
      : RTC::RTObject_impl(StepwiseProcess::orb(), StepwiseProcess::poa())
    {
      coil::Properties properties;
      properties.setProperty("naming.names", namingNames);
      properties.setProperty("exec_cxt.periodic.type", contextType);
      setProperties(properties);
    }
  };
} // namespace stepwise_test

#endif // TESTS_STEPWISE_STEPWISE_PROCESS_H
