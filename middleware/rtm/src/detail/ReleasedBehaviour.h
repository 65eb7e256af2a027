// Switches that make this layer behave, in one respect each, as
// OpenRTM-aist 1.1.2 does where the layer does more or better, so that
// tests show a program works on either. The environment variable
// RTM_AS_RELEASED lists them, separated by commas:
//   logger-creates-manager  RTC::Logger's constructor calls Manager::instance()
//   sigint-only             the manager handles SIGINT, not SIGTERM
//   lenient-options         -h, --help and --version are reported as invalid
//                           and ignored; an unreadable -f FILE gives way to
//                           the default configuration files
//   coloured-log-files      log lines carry their colour escapes in files too
//   isnew-local-only        InPort::isNew() looks at the port's buffer only:
//                           on a pull connection it does not ask the sender
//   default-message-limit   the ORB keeps omniORB's own message limit (2 MiB)
//                           unless corba.args raises it
//   no-shutdown-in-init     Manager::shutdown() from inside the module-init
//                           function aborts the process (1.1.2's never
//                           returns)
// Unset (the default), the layer behaves as documented.
#ifndef RTM_DETAIL_RELEASEDBEHAVIOUR_H
#define RTM_DETAIL_RELEASEDBEHAVIOUR_H

namespace RTC
{
  namespace detail
  {
    // Whether RTM_AS_RELEASED names `behaviour`; read once per process.
    bool behavesAsReleased(const char* behaviour);

    // What logger-creates-manager makes a logger's constructor do: build
    // the manager as Manager::instance() does when none exists, except
    // while the manager object itself is constructed (its own loggers).
    void buildManagerForLogger();
  } // namespace detail
} // namespace RTC

#endif
