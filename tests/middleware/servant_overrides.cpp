// Overrides of the middleware's servant operations, as a component, port or
// context of one's own writes them. OVERRIDE_SPEC is what the override
// carries after its parameter list: the exception specification, or
// nothing. OVERRIDE_CASE picks one override; 0 compiles all of them.
//
// The build compiles all of them as C++14 with the exception specification and as
// C++17 without; the tests compile each one as C++14 without it, which the
// middleware's headers must refuse, as OpenRTM-aist 1.1's own headers do.
#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/PortBase.h>

#define OVERRIDE_IN_CASE(n) (OVERRIDE_CASE == 0 || OVERRIDE_CASE == (n))

namespace
{
#if OVERRIDE_IN_CASE(1)
  class TickingContext : public virtual RTC::ExecutionContextBase
  {
  public:
    void tick() OVERRIDE_SPEC override {}
  };
#endif

#if OVERRIDE_IN_CASE(2)
  class StartingContext : public RTC::PeriodicExecutionContext
  {
  public:
    RTC::ReturnCode_t start() OVERRIDE_SPEC override { return RTC::RTC_OK; }
  };
#endif

#if OVERRIDE_IN_CASE(3)
  class TriggeredContext : public RTC::ExtTrigExecutionContext
  {
  public:
    void tick() OVERRIDE_SPEC override {}
  };
#endif

#if OVERRIDE_IN_CASE(4)
  class ExecutingComponent : public RTC::DataFlowComponentBase
  {
  public:
    RTC::ReturnCode_t on_execute(RTC::UniqueId exec_handle) OVERRIDE_SPEC override
    {
      return RTC::RTC_OK;
    }
  };
#endif

#if OVERRIDE_IN_CASE(5)
  class IdentifiedComponent : public RTC::DataFlowComponentBase
  {
  public:
    char* get_sdo_id() OVERRIDE_SPEC override { return CORBA::string_dup("id"); }
  };
#endif

#if OVERRIDE_IN_CASE(6)
  class ConnectingPort : public RTC::PortBase
  {
  public:
    RTC::ReturnCode_t connect(RTC::ConnectorProfile& connector_profile) OVERRIDE_SPEC override
    {
      return RTC::RTC_OK;
    }
  };
#endif
} // namespace
