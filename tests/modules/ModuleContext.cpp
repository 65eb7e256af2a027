// A loadable execution-context module for the module tests: registers the
// periodic context under the type name "ModuleContext".
#include <rtm/ECFactory.h>
#include <rtm/Manager.h>
#include <rtm/PeriodicExecutionContext.h>

namespace
{
  class ModuleContext : public RTC::PeriodicExecutionContext
  {
  };
} // namespace

extern "C" void ModuleContextInit(RTC::Manager* manager)
{
  manager->registerECFactory("ModuleContext", RTC::ECCreate<ModuleContext>,
                             RTC::ECDelete<ModuleContext>);
}
