// The required side of a service port: holds the object reference of the
// peer's provider once a connection supplies it (CorbaPort::registerConsumer).
#ifndef RTM_CORBACONSUMER_H
#define RTM_CORBACONSUMER_H

#include <omniORB4/CORBA.h>

#include <mutex>

namespace RTC
{
  class CorbaConsumerBase
  {
  public:
    CorbaConsumerBase();
    CorbaConsumerBase(const CorbaConsumerBase& x);
    CorbaConsumerBase& operator=(const CorbaConsumerBase& x);
    virtual ~CorbaConsumerBase();

    // Holds obj (duplicated); false, and nothing held, for a nil one.
    virtual bool setObject(CORBA::Object_ptr obj);
    // Borrowed: valid until the next setObject or releaseObject.
    virtual CORBA::Object_ptr getObject();
    virtual void releaseObject();

  protected:
    mutable std::mutex m_mutex; // guards the references held
    CORBA::Object_var m_objref;
  };

  // ObjectType is the IDL interface's class, e.g. MyService.
  template <class ObjectType, typename ObjectTypePtr = typename ObjectType::_ptr_type,
            typename ObjectTypeVar = typename ObjectType::_var_type>
  class CorbaConsumer : public CorbaConsumerBase
  {
  public:
    CorbaConsumer() {}
    CorbaConsumer(const CorbaConsumer& x) : CorbaConsumerBase(x), m_var(x.reference()) {}
    CorbaConsumer& operator=(const CorbaConsumer& x)
    {
      if (this != &x)
        {
          CorbaConsumerBase::operator=(x);
          ObjectTypeVar copy = x.reference();
          std::lock_guard<std::mutex> lock(m_mutex);
          m_var = copy._retn();
        }
      return *this;
    }
    ~CorbaConsumer() override {}

    // Holds obj narrowed to ObjectType; false, and nothing held, when it is
    // nil or not of that interface.
    bool setObject(CORBA::Object_ptr obj) override
    {
      ObjectTypeVar narrowed;
      if (!CORBA::is_nil(obj))
        narrowed = ObjectType::_narrow(obj);
      if (CORBA::is_nil(narrowed))
        {
          releaseObject();
          return false;
        }
      CorbaConsumerBase::setObject(obj);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_var = narrowed._retn();
      return true;
    }

    void releaseObject() override
    {
      CorbaConsumerBase::releaseObject();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_var = ObjectType::_nil();
    }

    // Borrowed: valid until the next setObject or releaseObject; nil when
    // no connection has supplied a provider.
    ObjectTypePtr _ptr()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_var.in();
    }

    // m_consumer->operation(…): the call holds its own reference, so a
    // disconnection during the call does not release the object under it.
    // A call on a consumer that holds nothing raises CORBA::BAD_OPERATION
    // (omniORB's call on a nil reference).
    ObjectTypeVar operator->() { return reference(); }

  private:
    ObjectTypeVar reference() const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return ObjectType::_duplicate(m_var.in());
    }

    ObjectTypeVar m_var;
  };
} // namespace RTC

#endif // RTM_CORBACONSUMER_H
