// SIGINT and SIGTERM turned into a call on an ordinary thread.
#ifndef RTM_DETAIL_SHUTDOWNSIGNALS_H
#define RTM_DETAIL_SHUTDOWNSIGNALS_H

#include <functional>
#include <thread>

namespace RTC
{
  namespace detail
  {
    // The handlers only write the signal number into a pipe (async-signal-
    // safe); a watcher thread reads it and calls `onSignal` with it, where
    // anything may be done. Every signal that arrives is passed on, so the
    // receiver tells a first one from a repeated one. One instance per
    // process.
    class ShutdownSignals
    {
    public:
      explicit ShutdownSignals(std::function<void(int signum)> onSignal);
      ~ShutdownSignals();
      ShutdownSignals(const ShutdownSignals&) = delete;
      ShutdownSignals& operator=(const ShutdownSignals&) = delete;

      // Restores the default dispositions and joins the watcher. Must not be
      // called from inside `onSignal`.
      void stop();

    private:
      void watch();

      std::function<void(int signum)> m_onSignal;
      std::thread m_watcher;
    };
  } // namespace detail
} // namespace RTC

#endif
