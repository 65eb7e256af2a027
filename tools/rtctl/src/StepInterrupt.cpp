/*
 * Turns Ctrl-C into a flag that loops can poll while a StepInterrupt lives; its destructor puts
 * back the SIGINT action that the constructor replaced.
 */
#include "detail/StepInterrupt.h"

#include <csignal>

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      volatile std::sig_atomic_t interruptRequested = 0;

      extern "C" void noteInterrupt(int)
      {
        interruptRequested = 1;
      }

    } // namespace

    StepInterrupt::StepInterrupt()
    {
      // Cleared before the handler goes in, so an interrupt noted during an earlier object's life
      // does not count.
      interruptRequested = 0;
      struct sigaction action
      {
      };
      action.sa_handler = noteInterrupt;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART; // remote calls in progress carry on
      sigaction(SIGINT, &action, &m_previous);
    }

    StepInterrupt::~StepInterrupt()
    {
      sigaction(SIGINT, &m_previous, nullptr);
    }

    bool StepInterrupt::requested() const
    {
      return interruptRequested != 0;
    }

  } // namespace detail
} // namespace rtctl
