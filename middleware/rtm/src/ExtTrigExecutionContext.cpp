/*
 * Runs one cycle per external trigger instead of per period: tick() adds to m_pendingTicks and
 * wakes the loop, and takeCycleTrigger() uses up one pending tick.
 */
#include <rtm/ExtTrigExecutionContext.h>

#include <rtm/ECFactory.h>
#include <rtm/Manager.h>

namespace RTC
{
  namespace
  {
    const char* const extTrigTypeName = "ExtTrigExecutionContext";
  }

  ExtTrigExecutionContext::ExtTrigExecutionContext()
    : PeriodicExecutionContext("exttrig_ec", 1000000.0), m_pendingTicks(0)
  {
  }

  ExtTrigExecutionContext::~ExtTrigExecutionContext()
  {
    // Ends the loop while this class's overrides and counter still exist.
    stopLoop();
  }

  void ExtTrigExecutionContext::tick()
  {
    RTC_TRACE(("tick()"));
    if (!is_running())
      return;
    {
      detail::CheckedLock guard(m_loopMutex);
      ++m_pendingTicks;
    }
    m_loopCond.notify_all();
  }

  // Takes no lock itself, so the caller must hold m_loopMutex, under which tick() counts.
  bool ExtTrigExecutionContext::takeCycleTrigger()
  {
    if (m_pendingTicks == 0)
      return false;
    --m_pendingTicks;
    return true;
  }

  bool ExtTrigExecutionContext::pacedByPeriod() const
  {
    return false;
  }
} // namespace RTC

extern "C" void ExtTrigExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory(RTC::extTrigTypeName, RTC::ECCreate<RTC::ExtTrigExecutionContext>,
                             RTC::ECDelete<RTC::ExtTrigExecutionContext>);
}
