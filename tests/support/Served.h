// A servant activated in a POA for the lifetime of its holder (or until
// deactivate()). The servant lives on the heap and is shared by the holder
// and the POA: the POA deactivates asynchronously, a request still running
// in the servant completes after deactivate_object has returned, and the
// servant is deleted only once the POA has let go of it as well. The
// holder's own reference keeps the servant readable after deactivation.
// Header-only.
#ifndef TEST_SUPPORT_SERVED_H
#define TEST_SUPPORT_SERVED_H

#include <omniORB4/CORBA.h>

#include <utility>

namespace test_support
{
  template <class Servant>
  class Served
  {
  public:
    template <class... Args>
    explicit Served(PortableServer::POA_ptr poa, Args&&... args)
      : m_poa(PortableServer::POA::_duplicate(poa)),
        m_servant(new Servant(std::forward<Args>(args)...))
    {
      m_id = m_poa->activate_object(m_servant);
    }

    ~Served()
    {
      deactivate();
      m_servant->_remove_ref();
    }

    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    // Later requests fail with OBJECT_NOT_EXIST.
    void deactivate()
    {
      if (!m_active)
        return;
      m_active = false;
      m_poa->deactivate_object(m_id.in());
    }

    // A new reference narrowed to Interface, by default the servant's own
    // (Servant::Interface).
    template <class Interface = typename Servant::Interface>
    typename Interface::_ptr_type ref() const
    {
      CORBA::Object_var obj = m_poa->id_to_reference(m_id.in());
      return Interface::_narrow(obj);
    }

    Servant* operator->() const { return m_servant; }
    Servant& operator*() const { return *m_servant; }

  private:
    PortableServer::POA_var m_poa;
    Servant* m_servant;
    PortableServer::ObjectId_var m_id;
    bool m_active = true;
  };
} // namespace test_support

using test_support::Served;

#endif
