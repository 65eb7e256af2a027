// Uses of stepwise's checked mutexes: LOCK_CASE 0 keeps every rule and must
// compile cleanly under -Wthread-safety; each other case breaks one rule
// and must be refused.
#include "detail/CheckedSharedMutex.h"
#include "stepwise/CheckedMutex.h"

namespace
{
  class Worker
  {
  public:
    void command(int value) STEPWISE_EXCLUDES(m_mutex)
    {
#if LOCK_CASE == 1
      m_command = value;
#else
      stepwise::CheckedGuard guard(m_mutex);
      m_command = value;
      runCommand();
#endif
    }

    void rerun() STEPWISE_EXCLUDES(m_mutex)
    {
#if LOCK_CASE == 3
      runCommand();
#else
      stepwise::CheckedGuard guard(m_mutex);
      runCommand();
#endif
    }

  private:
    // Runs the command with the mutex released meanwhile.
    void runCommand() STEPWISE_REQUIRES(m_mutex)
    {
      const int command = m_command;
      {
        stepwise::CheckedUnlock unlocked(m_mutex);
        m_result = command * 2;
#if LOCK_CASE == 2
        m_command = 0;
#endif
      }
      m_command = 0;
    }

    stepwise::CheckedMutex m_mutex;
    int m_command STEPWISE_GUARDED_BY(m_mutex) = 0;
    int m_result = 0;
  };

  class Link
  {
  public:
    int* target() STEPWISE_EXCLUDES(m_mutex)
    {
      stepwise::SharedHold hold(m_mutex);
      return m_target;
    }

    void cut() STEPWISE_EXCLUDES(m_mutex)
    {
#if LOCK_CASE == 4
      stepwise::SharedHold hold(m_mutex);
#else
      stepwise::SoleHold hold(m_mutex);
#endif
      m_target = nullptr;
    }

  private:
    stepwise::CheckedSharedMutex m_mutex;
    int* m_target STEPWISE_GUARDED_BY(m_mutex) = nullptr;
  };
} // namespace

void useWorker()
{
  Worker worker;
  worker.command(1);
  worker.rerun();
  Link link;
  link.cut();
  (void)link.target();
}
