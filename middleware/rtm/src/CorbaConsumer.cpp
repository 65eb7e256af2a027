/*
 * Holds one object reference under a mutex; storing a new one duplicates it and releases the old
 * one through the _var.
 */
#include <rtm/CorbaConsumer.h>

namespace RTC
{
  CorbaConsumerBase::CorbaConsumerBase() {}

  CorbaConsumerBase::CorbaConsumerBase(const CorbaConsumerBase& x)
  {
    std::lock_guard<std::mutex> lock(x.m_mutex);
    m_objref = CORBA::Object::_duplicate(x.m_objref.in());
  }

  CorbaConsumerBase& CorbaConsumerBase::operator=(const CorbaConsumerBase& x)
  {
    if (this != &x)
      {
        // The two locks are taken one after the other, not together, so that a = b and b = a in
        // two threads cannot deadlock.
        CORBA::Object_var copy;
        {
          std::lock_guard<std::mutex> lock(x.m_mutex);
          copy = CORBA::Object::_duplicate(x.m_objref.in());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objref = copy._retn();
      }
    return *this;
  }

  CorbaConsumerBase::~CorbaConsumerBase() {}

  // A nil reference is refused and the old one stays.
  bool CorbaConsumerBase::setObject(CORBA::Object_ptr obj)
  {
    if (CORBA::is_nil(obj))
      return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objref = CORBA::Object::_duplicate(obj);
    return true;
  }

  // Lends the reference without duplicating it, so the caller must not release it.
  CORBA::Object_ptr CorbaConsumerBase::getObject()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objref.in();
  }

  void CorbaConsumerBase::releaseObject()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objref = CORBA::Object::_nil();
  }
} // namespace RTC
