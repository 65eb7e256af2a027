// The base of every execution context: a servant of
// OpenRTM::ExtTrigExecutionContextService that a component can bind itself
// to as the owner.
#ifndef RTM_EXECUTIONCONTEXTBASE_H
#define RTM_EXECUTIONCONTEXTBASE_H

#include <rtm/RTC.h>

namespace RTC
{
  class RTObject_impl;

  // Every operation of the ExecutionContext and ExecutionContextService
  // interfaces stays pure; a concrete context defines them. tick() does
  // nothing unless the context is externally triggered.
  //
  // Ownership: a context is a reference-counted servant. Whoever created it
  // deactivates it in its POA and then gives up its reference with
  // _remove_ref(); the servant is destroyed once no request runs on it.
  class ExecutionContextBase : public virtual POA_OpenRTM::ExtTrigExecutionContextService,
                               public virtual PortableServer::RefCountServantBase
  {
  public:
    ~ExecutionContextBase() override;

    void tick() RTM_THROWS(CORBA::SystemException) override {}

    // Makes rtc the owner: the context asks rtc for its handle
    // (RTObject_impl::bindContext) and starts delivering its actions.
    virtual ReturnCode_t bindComponent(RTObject_impl* rtc) = 0;

    // The context's own reference, borrowed: callers duplicate it.
    virtual ExecutionContextService_ptr getObjRef() = 0;
  };
} // namespace RTC

#endif // RTM_EXECUTIONCONTEXTBASE_H
