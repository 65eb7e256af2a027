// Shared pieces of the component and execution-context tests: a component
// that counts its callbacks, contexts released the way their creator
// releases them, and a bounded wait.
#ifndef TESTS_MIDDLEWARE_COMPONENT_FIXTURES_H
#define TESTS_MIDDLEWARE_COMPONENT_FIXTURES_H

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "support/Eventually.h"
#include "support/TestOrb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace component_test
{
  using namespace std::chrono_literals;

  using test_support::eventually;

  // A component served by the test ORB (no manager) that counts callbacks.
  class ProbeComponent : public RTC::RTObject_impl
  {
  public:
    explicit ProbeComponent(const char* instance_name = "Probe0")
      : RTC::RTObject_impl(testOrb(), testPOA())
    {
      setInstanceName(instance_name);
    }

    RTC::RTObject_ptr ref() { return getObjRef(); }

    std::atomic<int> activated{0};
    std::atomic<int> deactivated{0};
    std::atomic<int> executed{0};
    std::atomic<int> errors{0};
    std::atomic<int> resets{0};
    std::atomic<int> aborted{0};
    std::atomic<int> startups{0};
    std::atomic<int> shutdowns{0};
    std::atomic<int> rateChanges{0};
    std::atomic<bool> throwInExecute{false};
    std::atomic<RTC::UniqueId> lastHandle{-1};

    using RTC::RTObject_impl::bindParameter;

  protected:
    RTC::ReturnCode_t onActivated(RTC::UniqueId h) override { return count(activated, h); }
    RTC::ReturnCode_t onDeactivated(RTC::UniqueId h) override { return count(deactivated, h); }
    RTC::ReturnCode_t onError(RTC::UniqueId h) override { return count(errors, h); }
    RTC::ReturnCode_t onReset(RTC::UniqueId h) override { return count(resets, h); }
    RTC::ReturnCode_t onAborting(RTC::UniqueId h) override { return count(aborted, h); }
    RTC::ReturnCode_t onStartup(RTC::UniqueId h) override { return count(startups, h); }
    RTC::ReturnCode_t onShutdown(RTC::UniqueId h) override { return count(shutdowns, h); }
    RTC::ReturnCode_t onRateChanged(RTC::UniqueId h) override { return count(rateChanges, h); }
    RTC::ReturnCode_t onExecute(RTC::UniqueId h) override
    {
      count(executed, h);
      if (throwInExecute)
        throw std::runtime_error("execution failed");
      return RTC::RTC_OK;
    }

  private:
    RTC::ReturnCode_t count(std::atomic<int>& counter, RTC::UniqueId h)
    {
      lastHandle = h;
      ++counter;
      return RTC::RTC_OK;
    }
  };

  // Releases a context as the component that created it does: out of the
  // POA, then the creator's reference dropped.
  struct ContextRelease
  {
    void operator()(RTC::ExecutionContextBase* ec) const
    {
      PortableServer::ObjectId_var id = testPOA()->reference_to_id(ec->getObjRef());
      testPOA()->deactivate_object(id.in());
      ec->_remove_ref();
    }
  };

  template <class Context>
  using ContextPtr = std::unique_ptr<Context, ContextRelease>;

  // A context served by the test ORB's root POA.
  template <class Context>
  ContextPtr<Context> makeContext()
  {
    testPOA(); // contexts activate themselves in the ORB's root POA
    return ContextPtr<Context>(new Context());
  }
} // namespace component_test

#endif // TESTS_MIDDLEWARE_COMPONENT_FIXTURES_H
