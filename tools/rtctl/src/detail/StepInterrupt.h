#ifndef RTCTL_DETAIL_STEPINTERRUPT_H
#define RTCTL_DETAIL_STEPINTERRUPT_H

#include <signal.h>

namespace rtctl
{
  namespace detail
  {

    // Catches Ctrl-C (SIGINT) for as long as it exists, so a verb can finish
    // what the interruption asks for (e.g. pausing a context) before it exits;
    // the previous handling is restored on destruction. One at a time.
    class StepInterrupt
    {
    public:
      StepInterrupt();
      ~StepInterrupt();
      StepInterrupt(const StepInterrupt&) = delete;
      StepInterrupt& operator=(const StepInterrupt&) = delete;

      bool requested() const;

    private:
      struct sigaction m_previous;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_STEPINTERRUPT_H
