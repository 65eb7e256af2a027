// Component factories: how the manager creates, names and destroys the
// components of one registered type.
#ifndef RTM_FACTORY_H
#define RTM_FACTORY_H

#include <coil/Properties.h>

#include <mutex>
#include <vector>

namespace RTC
{
  class Manager;
  class RTObject_impl;

  typedef RTObject_impl* (*RtcNewFunc)(Manager* manager);
  typedef void (*RtcDeleteFunc)(RTObject_impl* rtc);

  template <class T>
  RTObject_impl* Create(Manager* manager)
  {
    return new T(manager);
  }

  // Deletes the component as a T; its virtual destructor does the rest.
  template <class T>
  void Delete(RTObject_impl* rtc)
  {
    delete dynamic_cast<T*>(rtc);
  }

  class FactoryBase
  {
  public:
    explicit FactoryBase(const coil::Properties& profile);
    virtual ~FactoryBase();

    // Null when the component could not be created.
    virtual RTObject_impl* create(Manager* mgr) = 0;
    virtual void destroy(RTObject_impl* comp) = 0;

    virtual coil::Properties& profile();
    // Number of components of this type alive now.
    virtual int number();

  protected:
    coil::Properties m_Profile;
  };

  // A factory over a pair of plain functions. Every component gets the
  // lowest instance number not held by a living component of the type, so
  // "Foo0", "Foo1", and a freed number is handed out again.
  class FactoryCXX : public FactoryBase
  {
  public:
    FactoryCXX(const coil::Properties& profile, RtcNewFunc new_func, RtcDeleteFunc delete_func);

    RTObject_impl* create(Manager* mgr) override;
    void destroy(RTObject_impl* comp) override;
    int number() override;

  private:
    int takeNumber(RTObject_impl* comp);
    void releaseNumber(RTObject_impl* comp);

    RtcNewFunc m_New;
    RtcDeleteFunc m_Delete;
    // Guards m_numbers; a leaf lock (nothing is called while it is held).
    std::mutex m_numbersMutex;
    // Slot i holds the component numbered i, or null when the number is free.
    std::vector<RTObject_impl*> m_numbers;
  };
} // namespace RTC

#endif // RTM_FACTORY_H
