// The stand-alone host of the Counter component: the manager's command line
// (-f rtc.conf, -o key:value, ...), one Counter, served until shut down.
#include "Counter.h"

#include <iostream>

namespace
{
  void moduleInit(RTC::Manager* manager)
  {
    CounterInit(manager);
    if (manager->createComponent("Counter") == nullptr)
      {
        std::cerr << "Component create failed." << std::endl;
      }
  }
} // namespace

int main(int argc, char** argv)
{
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(moduleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
