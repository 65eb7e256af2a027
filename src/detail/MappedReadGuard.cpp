#include "detail/MappedReadGuard.h"

#include <csetjmp>
#include <cstdint>
#include <mutex>
#include <signal.h>

namespace USM
{
  namespace detail
  {
    namespace
    {
      // What one thread's guarded read covers. Only that thread touches it,
      // in guardedRead and in the signal handler that interrupts it.
      struct GuardedRange
      {
        std::uintptr_t begin;
        std::uintptr_t end;
        sigjmp_buf resume;
      };

      // volatile: the handler reads it on this thread between any two
      // instructions of the guarded code.
      thread_local GuardedRange* volatile t_range = nullptr;

      // The handlers found when the guard was installed; every fault that is
      // not a guarded read's goes to them.
      struct sigaction g_previousBus;
      struct sigaction g_previousSegv;

      const struct sigaction& previousFor(int signal)
      {
        return signal == SIGBUS ? g_previousBus : g_previousSegv;
      }

      void passOn(int signal, siginfo_t* info, void* ucontext)
      {
        const struct sigaction& previous = previousFor(signal);
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
          {
            previous.sa_sigaction(signal, info, ucontext);
            return;
          }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
          {
            previous.sa_handler(signal);
            return;
          }
        // The default action (or an ignored fault, which would only repeat
        // for ever): put the default back; returning re-runs the faulting
        // instruction, which now ends the process as it would have.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
      }

      void onFault(int signal, siginfo_t* info, void* ucontext)
      {
        GuardedRange* range = t_range;
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        if (range != nullptr && address >= range->begin && address < range->end)
          {
            t_range = nullptr;
            siglongjmp(range->resume, 1);
          }
        passOn(signal, info, ucontext);
      }

      void install(int signal, struct sigaction& previous)
      {
        struct sigaction action = {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previous);
      }

      void installOnce()
      {
        static std::once_flag installed;
        std::call_once(installed, [] {
          install(SIGBUS, g_previousBus);
          install(SIGSEGV, g_previousSegv);
        });
      }
    } // namespace

    bool guardedRead(const void* begin, std::size_t length, void (*body)(void* context),
                     void* context)
    {
      installOnce();
      GuardedRange range;
      range.begin = reinterpret_cast<std::uintptr_t>(begin);
      range.end = range.begin + length;
      // The signal mask is saved so that a fault's SIGBUS, blocked while
      // its handler runs, is unblocked again when the handler jumps back.
      if (sigsetjmp(range.resume, 1) != 0)
        return false;
      t_range = &range;
      body(context);
      t_range = nullptr;
      return true;
    }
  } // namespace detail
} // namespace USM
