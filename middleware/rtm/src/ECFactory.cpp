#include <rtm/ECFactory.h>

#include <rtm/ExecutionContextBase.h>

namespace RTC
{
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
      }
  }
}
