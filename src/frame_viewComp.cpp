// The frame_view component host: starts the middleware's manager, creates
// one frame_view and serves until the manager shuts down.
#include "detail/frame_view.h"
#include "detail/HighGuiThread.h"

#include <host_main/HostMain.h>

#include <rtm/Manager.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
  // How long the end of the process waits for the display thread to close
  // its windows.
  const std::chrono::milliseconds displayStopBound(300);

  // Set by ModuleInit, which runs inside activateManager(). The program
  // ends itself once the manager has returned control: a shut-down from
  // inside the module-init function need not return on every middleware.
  bool componentCreated = false;

  void ModuleInit(RTC::Manager* manager)
  {
    frame_viewInit(manager);
    componentCreated = manager->createComponent("frame_view") != nullptr;
  }
} // namespace

int main(int argc, char** argv)
{
  const std::string program = "frame_viewComp";
  if (boost::optional<int> status = host_main::answerBeforeManager(
        program, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
        host_main::managerOptionsUsage(
          program,
          "Shows every image arriving on the InPort \"image\" of a frame_view component.") +
          frame_viewParameterHelp(),
        std::cout, std::cerr))
    return *status;
  host_main::raiseMessageLimit();
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(ModuleInit);
  if (!manager->activateManager())
    {
      // The manager has logged the reason at ERROR, which also reaches
      // standard error.
      std::cerr << "frame_viewComp: the manager could not be activated" << std::endl;
      manager->shutdown();
      return 1;
    }
  if (!componentCreated)
    {
      // The reason (an unknown execution context type, say) is logged at
      // ERROR, which also reaches standard error.
      std::cerr << "Component create failed." << std::endl;
      std::exit(1);
    }
  manager->runManager(false);
  // A display thread blocked inside a display that does not answer (a
  // stopped X server, say) must neither keep the process from ending nor
  // wake up later in a process half torn down: the process then ends
  // without static destructors, which would wait for that thread.
  if (!frameview::detail::HighGuiThread::stop(displayStopBound))
    {
      std::cerr << "frame_viewComp: the display does not answer; its windows are left to it"
                << std::endl;
      std::quick_exit(0);
    }
  return 0;
}
