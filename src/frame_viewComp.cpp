// The frame_view component host: starts the middleware's manager, creates
// one frame_view and serves until the manager shuts down.
#include "frame_view.h"

#include <rtm/Manager.h>

#include <cstdlib>
#include <iostream>

namespace
{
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
  manager->activateManager();
  manager->runManager(false);
  return 0;
}
