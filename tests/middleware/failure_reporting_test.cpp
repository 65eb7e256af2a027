// The one classification of CORBA failures, the text of a caught exception,
// and the log line of a component callback that throws.
#include <rtm/CaughtException.h>
#include <rtm/ECFactory.h>
#include <rtm/Factory.h>
#include <rtm/PeerFailure.h>

#include "component_fixtures.h"
#include "detail/LogSettings.h"
#include "support/FailureCases.h"
#include "support/TempDir.h"

#include <coil/Properties.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
  using component_test::ProbeComponent;

  TEST(PeerFailure, TellsAGonePeerFromABusyOneAndFromAFailedCall)
  {
    // The table of failures lives in failure_cases and receives the exception type and the
    // function under test as parameters.
    failure_cases::expectClassified<RTC::PeerFailure>(RTC::classifyFailure);
  }

  TEST(CaughtException, NamesWhatWasThrownWhateverItsType)
  {
    failure_cases::expectNamed(RTC::caughtExceptionText);
  }

  // A file that cannot be opened yields an empty text and no exception, so a missing log shows up
  // as zero occurrences.
  std::string readAll(const std::string& path)
  {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::size_t occurrences(const std::string& text, const std::string& part)
  {
    std::size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }

  // The process's log at ERROR, in a file of its own, for the test's life.
  class ErrorLog
  {
  public:
    ErrorLog() : m_dir("failure_log")
    {
      coil::Properties config;
      config.setProperty("logger.enable", "YES");
      config.setProperty("logger.file_name", m_dir.file("log.txt"));
      // Keeps less severe lines out of the file that the tests search.
      config.setProperty("logger.log_level", "ERROR");
      RTC::detail::configureLogging(config);
    }
    // The body runs before m_dir is destroyed, so the log is closed before its directory goes.
    ~ErrorLog() { RTC::detail::closeLogging(); }

    // What was logged so far.
    std::string text() const { return readAll(m_dir.file("log.txt")); }

  private:
    TempDir m_dir;
  };

  TEST(CallbackFailure, IsLoggedWithItsTextOnceWhileItRepeats)
  {
    // Declared first and so destroyed last: the log outlives the component.
    ErrorLog log;
    ProbeComponent component;
    component.throwInExecute = true;
    // The callback is called directly, with no execution context running. The exception from
    // onExecute must come back as RTC_ERROR; the second identical failure returns the same but
    // adds no second line.
    EXPECT_EQ(RTC::RTC_ERROR, component.on_execute(0));
    EXPECT_EQ(RTC::RTC_ERROR, component.on_execute(0));
    EXPECT_EQ(1u,
              occurrences(log.text(), "on_execute() threw execution failed; it returns RTC_ERROR"))
      << log.text();
  }

  TEST(FactoryFailure, CreateAndDeleteThatThrowAreLoggedWithWhatTheyThrew)
  {
    ErrorLog log;
    coil::Properties profile;
    profile.setProperty("type_name", "Faulty");
    // The four functions throw four different kinds: a standard exception with a text, a CORBA
    // system exception, std::bad_alloc and a plain int. The int has no text to show and is logged
    // as unknown.
    RTC::FactoryCXX components(
      profile, [](RTC::Manager*) -> RTC::RTObject_impl* { throw std::runtime_error("no camera"); },
      [](RTC::RTObject_impl*) { throw CORBA::BAD_INV_ORDER(0, CORBA::COMPLETED_NO); });
    RTC::ECFactoryCXX contexts(
      "FaultyContext", []() -> RTC::ExecutionContextBase* { throw std::bad_alloc(); },
      [](RTC::ExecutionContextBase*) { throw 7; });

    // Null arguments will do, since the functions ignore them and throw at once. A failed creation
    // gives null; a failed deletion must not let its exception out, which would fail the test.
    EXPECT_EQ(nullptr, components.create(nullptr));
    components.destroy(nullptr);
    EXPECT_EQ(nullptr, contexts.create());
    contexts.destroy(nullptr);

    // Read once after all four calls, so a line logged twice by any of them is caught as well.
    const std::string text = log.text();
    for (const char* line :
         {"creating a component of type Faulty threw no camera",
          "deleting a component of type Faulty threw BAD_INV_ORDER",
          "creating an execution context of type FaultyContext threw std::bad_alloc",
          "deleting an execution context of type FaultyContext threw an unknown exception"})
      EXPECT_EQ(1u, occurrences(text, line)) << line << "\n" << text;
  }
} // namespace
