// The frame_view component host: starts the middleware's manager, creates
// one frame_view and serves until the manager shuts down.
#include "detail/frame_view.h"
#include "detail/HighGuiThread.h"

#include <rtm/Manager.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
  // How long the end of the process waits for the display thread to close
  // its windows.
  const std::chrono::milliseconds displayStopBound(300);

  void ModuleInit(RTC::Manager* manager)
  {
    frame_viewInit(manager);
    RTC::RtcBase* component = manager->createComponent("frame_view");
    if (component == nullptr)
      {
        // The reason (an unknown execution context type, say) is logged
        // at ERROR, which also reaches standard error.
        std::cerr << "Component create failed." << std::endl;
        manager->shutdown();
        std::exit(1);
      }
  }
} // namespace

int main(int argc, char** argv)
{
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
