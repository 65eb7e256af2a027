// The externally triggered execution context: one cycle of every member's
// state machine per tick().
#ifndef RTM_EXTTRIGEXECUTIONCONTEXT_H
#define RTM_EXTTRIGEXECUTIONCONTEXT_H

#include <rtm/PeriodicExecutionContext.h>

namespace RTC
{
  class Manager;

  // Behaves as the periodic context, except that its loop runs one cycle
  // per tick() instead of one per period. tick() returns at once; the cycle
  // runs on the context's thread. Ticks while the context is not running
  // are ignored; ticks that arrive during a cycle are each served by a
  // cycle of their own.
  class ExtTrigExecutionContext : public PeriodicExecutionContext
  {
  public:
    ExtTrigExecutionContext();
    ~ExtTrigExecutionContext() override;

    void tick() RTM_THROWS(CORBA::SystemException) override;

  protected:
    bool takeCycleTrigger() RTM_REQUIRES(m_loopMutex) override;
    bool pacedByPeriod() const override;

  private:
    unsigned long m_pendingTicks RTM_GUARDED_BY(m_loopMutex);
  };
} // namespace RTC

extern "C"
{
  // Registers "ExtTrigExecutionContext" with the manager.
  void ExtTrigExecutionContextInit(RTC::Manager* manager);
}

#endif // RTM_EXTTRIGEXECUTIONCONTEXT_H
