/*
 * Turns SIGINT and SIGTERM into an ordinary callback on a watcher thread. The signal handler only
 * writes the signal number to a pipe, and the watcher reads it and calls onSignal, which is
 * therefore free of the limits on code in a signal handler. The pipe is shared by the whole
 * process, so one watcher should exist at a time.
 */
#include "detail/ShutdownSignals.h"
#include "detail/ReleasedBehaviour.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      const int handledSignals[] = {SIGINT, SIGTERM};
      // Written by stop(); signal numbers are never 0.
      const unsigned char stopByte = 0;

      // The pipe lives as long as the process: a handler may still be
      // running in another thread when the watcher stops.
      int signalPipe[2] = {-1, -1};

      extern "C" void onShutdownSignal(int signum)
      {
        // A handler can interrupt code between a failed call and its look at errno, so the value
        // is put back.
        int savedErrno = errno;
        unsigned char byte = static_cast<unsigned char>(signum);
        ssize_t ignored = ::write(signalPipe[1], &byte, 1);
        (void)ignored;
        errno = savedErrno;
      }

      void openPipe()
      {
        if (signalPipe[0] >= 0)
          return;
        if (::pipe2(signalPipe, O_CLOEXEC) != 0)
          throw std::runtime_error("cannot create the signal pipe");
        // A full pipe must never block a handler.
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
      }

      void setDisposition(void (*handler)(int))
      {
        struct sigaction action
        {
        };
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signum : handledSignals)
          if (signum != SIGTERM || !behavesAsReleased("sigint-only"))
            ::sigaction(signum, &action, nullptr);
      }
    } // namespace

    ShutdownSignals::ShutdownSignals(std::function<void(int signum)> onSignal)
      : m_onSignal(std::move(onSignal))
    {
      // The pipe has to be open before the watcher polls it and before a handler can write to it.
      openPipe();
      m_watcher = std::thread(&ShutdownSignals::watch, this);
      setDisposition(onShutdownSignal);
    }

    ShutdownSignals::~ShutdownSignals()
    {
      stop();
    }

    void ShutdownSignals::stop()
    {
      if (!m_watcher.joinable())
        return;
      // Handlers go first, then the stop byte, so signals already in the pipe are still delivered
      // before the watcher ends. Must not be called from onSignal, as the watcher would join
      // itself.
      setDisposition(SIG_DFL);
      ssize_t ignored = ::write(signalPipe[1], &stopByte, 1);
      (void)ignored;
      m_watcher.join();
    }

    void ShutdownSignals::watch()
    {
      for (;;)
        {
          pollfd fd{signalPipe[0], POLLIN, 0};
          if (::poll(&fd, 1, -1) < 0)
            {
              // poll() is not restarted after a signal, even with SA_RESTART.
              if (errno == EINTR)
                continue;
              return;
            }
          unsigned char byte = 0;
          ssize_t n = ::read(signalPipe[0], &byte, 1);
          if (n < 0 && errno == EINTR)
            continue;
          if (n <= 0 || byte == stopByte)
            return;
          m_onSignal(byte);
        }
    }
  } // namespace detail
} // namespace RTC
