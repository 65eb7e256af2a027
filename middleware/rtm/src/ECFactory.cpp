#include <rtm/ECFactory.h>

#include <rtm/CaughtException.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/SystemLogger.h>

namespace RTC
{
  namespace
  {
    // A context type's create or delete function threw: the factory
    // boundary turns that into "no context" (or nothing), with a line
    // naming the type and what was thrown.
    void logFactoryFailure(const std::string& type, const char* what)
    {
      Logger rtclog("manager");
      RTC_ERROR_STR(what << " an execution context of type " << type << " threw "
                         << caughtExceptionText());
    }
  } // namespace

  ECFactoryBase::~ECFactoryBase() = default;

  ECFactoryCXX::ECFactoryCXX(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func)
    : m_name(name), m_New(new_func), m_Delete(delete_func)
  {
  }

  const char* ECFactoryCXX::name()
  {
    return m_name.c_str();
  }

  ExecutionContextBase* ECFactoryCXX::create()
  {
    try
      {
        return m_New();
      }
    catch (...)
      {
        logFactoryFailure(m_name, "creating");
        return nullptr;
      }
  }

  void ECFactoryCXX::destroy(ExecutionContextBase* ec)
  {
    try
      {
        m_Delete(ec);
      }
    catch (...)
      {
        logFactoryFailure(m_name, "deleting");
      }
  }
} // namespace RTC
