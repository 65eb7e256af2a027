#ifndef COIL_SIGNAL_H
#define COIL_SIGNAL_H

namespace coil
{
  typedef void (*SignalHandler)(int);

  // Installs handler for signum when constructed. The handler stays
  // installed for the life of the process: destroying the object does not
  // restore the previous one. Interrupted system calls are restarted where
  // the system allows it.
  class SignalAction
  {
  public:
    SignalAction(); // installs nothing
    SignalAction(SignalHandler handler, int signum);

    // Whether the constructor installed the handler.
    bool installed() const { return m_installed; }

  private:
    bool m_installed;
  };
} // namespace coil

#endif // COIL_SIGNAL_H
