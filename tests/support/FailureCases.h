// The exceptions a remote call or a callback may end with, and what the
// classification of CORBA failures and the text of a caught exception make
// of each: one table for every copy of those helpers.
#ifndef TESTS_SUPPORT_FAILURECASES_H
#define TESTS_SUPPORT_FAILURECASES_H

#include <omniORB4/CORBA.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace failure_cases
{
  struct ClassifyCase
  {
    const char* name;
    std::function<void()> raise;
    // "Gone", "Busy" or "Other".
    std::string expected;
  };

  inline std::vector<ClassifyCase> systemExceptions()
  {
    return {
      {"OBJECT_NOT_EXIST", [] { throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO); }, "Gone"},
      {"TRANSIENT", [] { throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO); }, "Gone"},
      {"COMM_FAILURE", [] { throw CORBA::COMM_FAILURE(0, CORBA::COMPLETED_MAYBE); }, "Gone"},
      {"INV_OBJREF", [] { throw CORBA::INV_OBJREF(0, CORBA::COMPLETED_NO); }, "Gone"},
      {"TIMEOUT", [] { throw CORBA::TIMEOUT(0, CORBA::COMPLETED_MAYBE); }, "Busy"},
      {"BAD_PARAM", [] { throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO); }, "Other"},
      {"MARSHAL", [] { throw CORBA::MARSHAL(0, CORBA::COMPLETED_YES); }, "Other"},
      {"NO_PERMISSION", [] { throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO); }, "Other"},
    };
  }

  struct TextCase
  {
    const char* name;
    std::function<void()> raise;
    std::string expected;
  };

  inline std::vector<TextCase> caughtExceptions()
  {
    return {
      {"CORBA system exception", [] { throw CORBA::BAD_OPERATION(0, CORBA::COMPLETED_NO); },
       "BAD_OPERATION"},
      {"standard exception", [] { throw std::runtime_error("the camera is gone"); },
       "the camera is gone"},
      {"anything else", [] { throw 42; }, "an unknown exception"},
    };
  }

  // Expects `classify` to put every system exception of the table in its
  // class; Failure is an enum class with Gone, Busy and Other.
  template <typename Failure>
  void expectClassified(const std::function<Failure(const CORBA::SystemException&)>& classify)
  {
    for (const ClassifyCase& c : systemExceptions())
      {
        SCOPED_TRACE(c.name);
        try
          {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
          }
        catch (const CORBA::SystemException& e)
          {
            const Failure failure = classify(e);
            const std::string name = failure == Failure::Gone   ? "Gone"
                                     : failure == Failure::Busy ? "Busy"
                                                                : "Other";
            EXPECT_EQ(c.expected, name);
          }
      }
  }

  // Expects `text`, called inside the catch handler, to name each exception
  // of the table.
  inline void expectNamed(const std::function<std::string()>& text)
  {
    for (const TextCase& c : caughtExceptions())
      {
        SCOPED_TRACE(c.name);
        try
          {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
          }
        catch (...)
          {
            EXPECT_EQ(c.expected, text());
          }
      }
  }
} // namespace failure_cases

#endif // TESTS_SUPPORT_FAILURECASES_H
