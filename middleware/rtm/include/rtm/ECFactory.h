// Execution-context factories, registered with the manager by type name.
#ifndef RTM_ECFACTORY_H
#define RTM_ECFACTORY_H

#include <string>

namespace RTC
{
  class ExecutionContextBase;

  typedef ExecutionContextBase* (*ECNewFunc)();
  typedef void (*ECDeleteFunc)(ExecutionContextBase* ec);

  template <class T>
  ExecutionContextBase* ECCreate()
  {
    return new T();
  }

  // Deletes the context as a T (contexts derive virtually from their base,
  // so a static down-cast is not possible).
  template <class T>
  void ECDelete(ExecutionContextBase* ec)
  {
    delete dynamic_cast<T*>(ec);
  }

  class ECFactoryBase
  {
  public:
    virtual ~ECFactoryBase();
    virtual const char* name() = 0;
    // Null when the context could not be created.
    virtual ExecutionContextBase* create() = 0;
    virtual void destroy(ExecutionContextBase* ec) = 0;
  };

  class ECFactoryCXX : public ECFactoryBase
  {
  public:
    ECFactoryCXX(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func);

    const char* name() override;
    ExecutionContextBase* create() override;
    void destroy(ExecutionContextBase* ec) override;

  private:
    std::string m_name;
    ECNewFunc m_New;
    ECDeleteFunc m_Delete;
  };
} // namespace RTC

#endif // RTM_ECFACTORY_H
