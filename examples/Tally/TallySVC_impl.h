// The provider of the Tally service: answers from the running sum the
// component keeps.
#ifndef TALLYSVC_IMPL_H
#define TALLYSVC_IMPL_H

#include "Tally.hh"

#include <atomic>

class TallySVC_impl : public virtual POA_Example::Tally,
                      public virtual PortableServer::RefCountServantBase
{
public:
  explicit TallySVC_impl(std::atomic<long long>& sum);
  virtual ~TallySVC_impl();

  CORBA::LongLong total();
  void clear();

private:
  std::atomic<long long>& m_sum;
};

#endif // TALLYSVC_IMPL_H
