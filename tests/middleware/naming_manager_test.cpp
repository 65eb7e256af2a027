// The manager's registrations with its naming services: services that
// cannot be reached or do not answer, and names that another process has
// taken over.
#include "detail/LogSettings.h"
#include "detail/NamingManager.h"

#include <rtm/SystemLogger.h>

#include "support/FreePort.h"
#include "support/NamingService.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/TestOrb.h"

#include <coil/Properties.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
  // Two id.kind pairs: a binding "same0.rtc" inside a context "naming_manager_test.host_cxt". Both
  // managers of the takeover test register under this one name, so that they collide.
  const char* const componentName = "naming_manager_test.host_cxt/same0.rtc";

  // The manager reports a failed service through the log, so the fixture sends the log to a file
  // and reads it back.
  class NamingManagerTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      coil::Properties config;
      config.setProperty("logger.enable", "YES");
      config.setProperty("logger.file_name", logFile());
      config.setProperty("logger.log_level", "INFO");
      RTC::detail::configureLogging(config);
    }
    // Runs before the members are destroyed, so the log file is closed while m_dir still exists.
    void TearDown() override { RTC::detail::closeLogging(); }

    std::string logFile() const { return m_dir.file("log.txt"); }

    // The WARNING lines written so far, without their date.
    std::vector<std::string> warnings() const
    {
      // The file is read from its start on each call. If it cannot be opened, the loop ends at
      // once and the result is empty.
      std::ifstream in(logFile());
      std::vector<std::string> found;
      for (std::string line; std::getline(in, line);)
        {
          // The leading space is part of the search but not of the result: "<date> WARNING:
          // manager: x" is stored as "WARNING: manager: x".
          const std::size_t at = line.find(" WARNING: ");
          if (at != std::string::npos)
            found.push_back(line.substr(at + 1));
        }
      return found;
    }

    RTC::Logger m_log{"manager"};
    TempDir m_dir{"naming_manager"};
  };

  // Any object will do as a registered component; a fresh naming context
  // of the service is one.
  CosNaming::NamingContext_ptr someObject(const NamingService& service)
  {
    // The root reference is released on return; the new context is a reference of its own, which
    // the caller must take into a _var.
    CosNaming::NamingContextExt_var root = service.root();
    return root->new_context();
  }

  TEST_F(NamingManagerTest, AServiceThatFailsIsNamedWithTheReasonAtWarnAndRetriedLater)
  {
    struct Row
    {
      const char* what;
      std::unique_ptr<SilentServer> silent; // null: nothing listens on the port
      std::vector<std::string> reasons;     // the exception names accepted
    };
    // The unique_ptr member makes Row movable but not copyable, so the rows are pushed one by one
    // instead of being listed in an initializer.
    std::vector<Row> rows;
    rows.push_back({"nothing listens", nullptr, {"TRANSIENT"}});
    rows.push_back({"takes connections, never answers",
                    std::unique_ptr<SilentServer>(new SilentServer),
                    {"TIMEOUT", "TRANSIENT"}});
    for (Row& row : rows)
      {
        SCOPED_TRACE(row.what);
        const int port = row.silent ? row.silent->port() : freeLoopbackPort();
        const std::string address = "127.0.0.1:" + std::to_string(port);
        // Both rows write to the same log, so the second row starts with the lines of the first;
        // the count is taken per row.
        const std::size_t before = warnings().size();

        RTC::detail::NamingManager naming(testOrb(), m_log);
        naming.addNameServers(address);

        const std::vector<std::string> written = warnings();
        ASSERT_EQ(before + 1, written.size());
        const std::string prefix =
          "WARNING: manager: NameServer connection failed: corba/" + address + ": ";
        const std::string& line = written.back();
        ASSERT_EQ(0u, line.find(prefix)) << line;
        const std::string reason = line.substr(prefix.size(), line.find(';') - prefix.size());
        EXPECT_NE(row.reasons.end(), std::find(row.reasons.begin(), row.reasons.end(), reason))
          << line;

        // Registration goes on without the service, and reaches it once it
        // answers, as after a restart of the service.
        if (row.silent)
          row.silent->close();
        // The service has to appear on the port the manager already knows, which is why the silent
        // server gives it up first.
        NamingService service(port);
        CosNaming::NamingContext_var object = someObject(service);
        // The manager has no connection at this point, so it can only remember the object; the
        // name appears once update() has reconnected.
        naming.bindObject(componentName, object);
        EXPECT_FALSE(service.isBound(componentName));
        naming.update(false);
        EXPECT_TRUE(service.isBound(componentName));
        naming.unbindAll();
        EXPECT_FALSE(service.isBound(componentName));
      }
  }

  TEST_F(NamingManagerTest, ANameTakenOverByAnotherProcessIsLeftToIt)
  {
    NamingService service;
    CosNaming::NamingContext_var first = someObject(service);
    CosNaming::NamingContext_var second = someObject(service);
    // Two managers on one ORB play the two processes; what counts is that each has its own record
    // of what it bound.
    RTC::detail::NamingManager firstProcess(testOrb(), m_log);
    RTC::detail::NamingManager secondProcess(testOrb(), m_log);
    firstProcess.addNameServers(service.address());
    secondProcess.addNameServers(service.address());

    firstProcess.bindObject(componentName, first);
    // Replaces the first object under the same name, without the first manager being told.
    secondProcess.bindObject(componentName, second);
    // The name now refers to an object this manager did not bind, so removing it here would
    // unregister the other process.
    firstProcess.unbindAll();

    CORBA::Object_var bound = service.resolve(componentName);
    ASSERT_FALSE(CORBA::is_nil(bound));
    EXPECT_TRUE(bound->_is_equivalent(second));

    // The manager whose object is bound can still remove the name.
    secondProcess.unbindAll();
    EXPECT_FALSE(service.isBound(componentName));
  }
} // namespace
