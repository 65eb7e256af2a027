/*
 * Creates and deletes components of one type through a pair of supplied functions and numbers the
 * live ones. create() gives the new component a number, the factory's profile and an instance
 * name, and destroy() frees the number before deleting. The slots of m_numbers hold the live
 * components or null, and m_numbersMutex guards them. Exceptions from the two functions are logged
 * and go no further.
 */
#include <rtm/Factory.h>

#include <rtm/CaughtException.h>
#include <rtm/RTObject.h>
#include <rtm/SystemLogger.h>

#include <algorithm>
#include <string>

namespace RTC
{
  namespace
  {
    // A component's own constructor or delete function threw: the factory
    // boundary turns that into "no component" (or nothing), with a line
    // naming the type and what was thrown.
    void logFactoryFailure(const coil::Properties& profile, const char* what)
    {
      Logger rtclog("manager");
      RTC_ERROR_STR(what << " a component of type " << profile.getProperty("type_name") << " threw "
                         << caughtExceptionText());
    }
  } // namespace

  FactoryBase::FactoryBase(const coil::Properties& profile) : m_Profile(profile) {}

  FactoryBase::~FactoryBase() = default;

  // Hands out the stored profile itself, so a change made through it shows in components created
  // later.
  coil::Properties& FactoryBase::profile()
  {
    return m_Profile;
  }

  int FactoryBase::number()
  {
    return 0;
  }

  FactoryCXX::FactoryCXX(const coil::Properties& profile, RtcNewFunc new_func,
                         RtcDeleteFunc delete_func)
    : FactoryBase(profile), m_New(new_func), m_Delete(delete_func)
  {
  }

  RTObject_impl* FactoryCXX::create(Manager* mgr)
  {
    RTObject_impl* comp = nullptr;
    try
      {
        comp = m_New(mgr);
      }
    catch (...)
      {
        logFactoryFailure(m_Profile, "creating");
        return nullptr;
      }
    if (comp == nullptr)
      return nullptr;

    // The number goes into the instance name: type_name "Motor" with slot 2 gives "Motor2".
    int number = takeNumber(comp);
    comp->setProperties(m_Profile);
    std::string instanceName = m_Profile.getProperty("type_name") + std::to_string(number);
    comp->setInstanceName(instanceName.c_str());
    return comp;
  }

  void FactoryCXX::destroy(RTObject_impl* comp)
  {
    // The number is freed while the address is still this component's. After the delete, a new
    // component could get the same address, and its slot would be cleared too.
    releaseNumber(comp);
    try
      {
        m_Delete(comp);
      }
    catch (...)
      {
        logFactoryFailure(m_Profile, "deleting");
      }
  }

  // Counts live components, so the result can be lower than the highest number in use.
  int FactoryCXX::number()
  {
    std::lock_guard<std::mutex> guard(m_numbersMutex);
    return static_cast<int>(std::count_if(m_numbers.begin(), m_numbers.end(),
                                          [](RTObject_impl* c) { return c != nullptr; }));
  }

  // The lowest free slot is reused first: with slots 0, 1 and 2 taken and 1 released, the next
  // component gets 1. The list grows only when no slot is free.
  int FactoryCXX::takeNumber(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(m_numbersMutex);
    auto freeSlot = std::find(m_numbers.begin(), m_numbers.end(), nullptr);
    if (freeSlot != m_numbers.end())
      {
        *freeSlot = comp;
        return static_cast<int>(freeSlot - m_numbers.begin());
      }
    m_numbers.push_back(comp);
    return static_cast<int>(m_numbers.size() - 1);
  }

  // The slot is emptied, not erased, because erasing would shift the numbers of the later
  // components.
  void FactoryCXX::releaseNumber(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(m_numbersMutex);
    std::replace(m_numbers.begin(), m_numbers.end(), comp, static_cast<RTObject_impl*>(nullptr));
  }
} // namespace RTC
