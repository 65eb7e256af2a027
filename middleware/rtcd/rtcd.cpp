// rtcd: the generic component host. It has no component of its own: it
// hosts what the configuration names (manager.modules.preload,
// manager.components.precreate) and what is loaded and created through the
// manager later, and serves until the manager shuts down.
#include <rtm/Manager.h>

int main(int argc, char** argv)
{
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  if (!manager->activateManager())
    return 1;
  manager->runManager(false);
  return 0;
}
