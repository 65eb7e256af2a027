// The shut-down: its ordered steps, terminate() and join(), and the bound a
// shut-down signal puts on it.
#include "detail/ManagerImpl.h"

#include <rtm/CaughtException.h>
#include <rtm/RTObject.h>

#include "detail/LogSettings.h"
#include "detail/ManagerServant.h"
#include "detail/ReleasedBehaviour.h"

#include <coil/stringutil.h>

#include <omniORB4/omniORB.h>

#include <signal.h>

#include <cstdlib>
#include <iostream>

namespace RTC
{
  namespace
  {
    // A shut-down begun by SIGINT or SIGTERM ends the process within this
    // time of the signal: whatever has not finished by then (a component
    // stuck in a call to a peer that does not answer, say) is abandoned.
    // It leaves room in a 2 s promise for the process to end.
    const std::chrono::milliseconds signalShutdownBound(1500);
    // Remote calls begun during a shut-down give up after this long, so a
    // peer that does not answer holds a component's finalisation up for
    // this long at most, not for ever.
    const CORBA::ULong shutdownCallTimeoutMs = 500;

    const char* signalName(int signum)
    {
      switch (signum)
        {
        case SIGINT:
          return "SIGINT";
        case SIGTERM:
          return "SIGTERM";
        default:
          return "signal";
        }
    }

    // Runs one step of taking the POA or the ORB down; a CORBA failure is
    // logged, naming the step, and the shut-down goes on.
    template <typename Step>
    void logCorbaFailure(Logger& rtclog, const char* step, Step run)
    {
      try
        {
          run();
        }
      catch (const CORBA::Exception& e)
        {
          RTC_ERROR_STR(step << " failed: " << e._name());
        }
    }
  } // namespace

  bool Manager::Impl::shutdownStarted()
  {
    std::lock_guard<std::mutex> guard(stateMutex);
    return phase != Phase::Running;
  }

  void Manager::terminate()
  {
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.stateMutex);
    if (d.phase != Impl::Phase::Running || d.terminator.joinable())
      return;
    d.terminator = std::thread([this] { shutdown(); });
  }

  void Manager::shutdown()
  {
    Impl& d = *m_impl;
    Logger& rtclog = d.rtclog;
    if (d.inInitProc && detail::behavesAsReleased("no-shutdown-in-init"))
      {
        // OpenRTM-aist 1.1.2 never returns from here.
        RTC_FATAL(("shutdown() called from inside the module-init function"));
        std::abort();
      }
    {
      std::unique_lock<std::mutex> lock(d.stateMutex);
      if (d.phase != Impl::Phase::Running)
        {
          if (d.shutdownThread != std::this_thread::get_id())
            d.stateChanged.wait(lock, [&] { return d.phase == Impl::Phase::Finished; });
          return;
        }
      d.phase = Impl::Phase::ShuttingDown;
      d.shutdownThread = std::this_thread::get_id();
    }
    RTC_INFO(("Manager shutting down."));
    omniORB::setClientCallTimeout(shutdownCallTimeoutMs);

    d.stopMaintenance();
    d.loadable.stop();
    // The names go first: tools and peers stop finding this process at
    // once, and a shut-down that has to be abandoned leaves none behind.
    d.shutdownStage = "unbinding names";
    d.unbindNames();
    d.withdrawManagerServant();
    d.shutdownStage = "finalising components";
    d.exitComponents();
    d.shutdownStage = "destroying components";
    d.destroyFinalisedComponents();
    d.naming.reset();
    d.shutdownStage = "taking the ORB down";
    d.holdRequests();
    d.destroyKeptComponents();
    d.deactivatePOAManager();
    d.destroyPOA();
    d.shutdownORB();
    d.releaseManagerServant();

    RTC_INFO(("Manager shut down."));
    // Until here a repeated signal still ends the process at once.
    if (d.signals)
      d.signals->stop();
    detail::closeLogging();
    {
      std::lock_guard<std::mutex> guard(d.stateMutex);
      d.phase = Impl::Phase::Finished;
    }
    d.stateChanged.notify_all();
  }

  void Manager::join()
  {
    Impl& d = *m_impl;
    std::thread terminator;
    std::thread signalBound;
    {
      std::unique_lock<std::mutex> lock(d.stateMutex);
      if (d.shutdownThread == std::this_thread::get_id())
        return;
      d.stateChanged.wait(lock, [&] { return d.phase == Impl::Phase::Finished; });
      if (d.terminator.joinable() && d.terminator.get_id() != std::this_thread::get_id())
        terminator = std::move(d.terminator);
      if (d.signalBound.joinable())
        signalBound = std::move(d.signalBound);
    }
    if (terminator.joinable())
      terminator.join();
    if (signalBound.joinable())
      signalBound.join();
  }

  // --- shut-down on a signal ------------------------------------------------------

  // The first SIGINT or SIGTERM shuts the manager down and bounds how long
  // that may take; a repeated one ends the process at once.
  void Manager::Impl::onSignal(int signum)
  {
    bool first;
    {
      std::lock_guard<std::mutex> guard(stateMutex);
      first = !signalled;
      signalled = true;
      if (first && phase != Phase::Finished)
        signalBound = std::thread(&Impl::watchSignalShutdown, this,
                                  std::chrono::steady_clock::now() + signalShutdownBound);
    }
    if (!first)
      {
        endAtOnce(signum);
        return;
      }
    RTC_INFO_STR(signalName(signum) << " received: shutting down.");
    self.terminate();
  }

  void Manager::Impl::watchSignalShutdown(std::chrono::steady_clock::time_point deadline)
  {
    {
      std::unique_lock<std::mutex> lock(stateMutex);
      if (stateChanged.wait_until(lock, deadline, [&] { return phase == Phase::Finished; }))
        return;
    }
    abandonShutdown();
  }

  // The threads still at work (a finalisation waiting for a peer, a
  // context joining a worker inside a call) are left as they are: the
  // process ends without running them, or any static destructor, to the
  // end. Handlers registered with std::at_quick_exit still run (they remove
  // what must not outlive the process, such as shared-memory segments).
  void Manager::Impl::abandonShutdown()
  {
    RTC_WARN_STR("The shut-down did not end within "
                 << signalShutdownBound.count() << " ms of the signal; abandoned while "
                 << shutdownStage.load() << "; not finalised: " << unfinalisedComponents() << ".");
    loadable.stop();
    int status = 0;
    if (!namesUnbound)
      {
        std::cerr << "shut-down abandoned: naming entries of this process may remain "
                     "(a naming service did not answer)"
                  << std::endl;
        status = 1;
      }
    std::quick_exit(status);
  }

  void Manager::Impl::endAtOnce(int signum)
  {
    RTC_WARN_STR(signalName(signum)
                 << " received again: ending at once while " << shutdownStage.load()
                 << "; not finalised: " << unfinalisedComponents() << ".");
    std::cerr << signalName(signum) << " received again: ending at once, the shut-down unfinished"
              << (namesUnbound ? "" : " (naming entries of this process may remain)") << std::endl;
    loadable.stop();
    std::quick_exit(128 + signum);
  }

  // Instance names of the components still registered or kept for the end
  // of the shut-down; "none" when there are none. A component's record goes
  // before it is destroyed, so every one named here is alive.
  std::string Manager::Impl::unfinalisedComponents()
  {
    const std::vector<std::string> names = registry.unfinishedNames();
    return names.empty() ? "none" : coil::flatten(names);
  }

  void Manager::Impl::unbindNames()
  {
    namesUnbound = !naming || naming->unbindAll();
    if (!namesUnbound)
      RTC_ERROR(("Naming entries of this process may remain: a naming service did not answer."));
  }

  // Tools stop reaching the manager with its names; requests already
  // running in the servant end before the ORB goes down.
  void Manager::Impl::withdrawManagerServant()
  {
    if (servant == nullptr)
      return;
    servant->withdraw();
    servant->deactivate();
  }

  void Manager::Impl::releaseManagerServant()
  {
    if (servant != nullptr)
      servant->_remove_ref();
    servant = nullptr;
  }

  // A shut-down that may have left this process's names in a naming
  // service ends the process with status 1 instead of returning.
  void Manager::Impl::exitIfNamesRemain()
  {
    if (namesUnbound)
      return;
    std::cerr << "shut down, but naming entries of this process may remain "
                 "(a naming service did not answer)"
              << std::endl;
    std::quick_exit(1);
  }

  void Manager::Impl::exitComponents()
  {
    for (RTObject_impl* comp : registry.listed())
      {
        RTC_PARANOID_STR(comp->getProperties());
        try
          {
            comp->exit();
          }
        catch (...)
          {
            RTC_WARN_STR("exit() of " << comp->getInstanceName()
                                      << " failed: " << caughtExceptionText());
          }
      }
  }

  void Manager::Impl::destroyFinalisedComponents()
  {
    std::lock_guard<std::mutex> deletion(deletionMutex);
    for (RTObject_impl* comp : registry.listedAndQueued())
      destroyComponent(comp);
  }

  // With requests held none can reach these any more; each component's
  // destructor deactivates its own servants while the POA still has them.
  void Manager::Impl::destroyKeptComponents()
  {
    std::lock_guard<std::mutex> deletion(deletionMutex);
    for (auto& entry : registry.takeKept())
      entry.second->destroy(entry.first);
  }

  // Afterwards no request reaches a servant and none is still running;
  // new ones wait (and fail once the POA manager is deactivated).
  void Manager::Impl::holdRequests()
  {
    if (!CORBA::is_nil(poaManager))
      logCorbaFailure(rtclog, "POA manager hold_requests",
                      [this] { poaManager->hold_requests(true); });
  }

  void Manager::Impl::deactivatePOAManager()
  {
    if (!CORBA::is_nil(poaManager))
      logCorbaFailure(rtclog, "POA manager deactivation",
                      [this] { poaManager->deactivate(false, true); });
  }

  void Manager::Impl::destroyPOA()
  {
    if (!CORBA::is_nil(poa))
      logCorbaFailure(rtclog, "POA destruction", [this] { poa->destroy(false, true); });
    poaManager = PortableServer::POAManager::_nil();
    poa = PortableServer::POA::_nil();
  }

  // Shuts the ORB down, waits until no thread is inside ORB::run() and
  // destroys it.
  void Manager::Impl::shutdownORB()
  {
    if (CORBA::is_nil(orb))
      return;
    logCorbaFailure(rtclog, "ORB shutdown", [this] { orb->shutdown(true); });
    {
      std::unique_lock<std::mutex> lock(stateMutex);
      stateChanged.wait(lock, [&] { return !orbRunning; });
    }
    if (orbRunner.joinable())
      orbRunner.join();
    try
      {
        orb->destroy();
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR_STR("ORB destruction failed: " << e._name());
      }
    catch (...)
      {
        // omniORB refuses (fatalException) while servants are still active.
        RTC_ERROR(("ORB destruction failed: objects are still active."));
      }
  }
} // namespace RTC
