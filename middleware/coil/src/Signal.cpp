/*
 * Installs a signal handler through sigaction, with an empty mask and SA_RESTART, and records in
 * m_installed whether that succeeded.
 */
#include <coil/Signal.h>

#include <signal.h>

namespace coil
{
  SignalAction::SignalAction() : m_installed(false) {}

  SignalAction::SignalAction(SignalHandler handler, int signum) : m_installed(false)
  {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = ::sigaction(signum, &action, nullptr) == 0;
  }
} // namespace coil
