// The stand-alone host of the Tally component.
#include "Tally.h"

#include <iostream>
#include <string>

void MyModuleInit(RTC::Manager* manager)
{
  // Registration has to come first, because createComponent finds the factory by the type name.
  TallyInit(manager);
  RTC::RtcBase* comp = manager->createComponent("Tally");
  if (comp == NULL)
    {
      std::cerr << "Component create failed." << std::endl;
      return;
    }

  // The component's ports, as generated hosts list them.
  RTC::PortServiceList* portlist = comp->get_ports();
  for (CORBA::ULong i = 0; i < portlist->length(); ++i)
    {
      // The caller owns the returned profile, as it does the port list, so each pass deletes its
      // own.
      RTC::PortProfile* prof = (*portlist)[i]->get_port_profile();
      std::cout << "Port" << i << " (name): " << prof->name << std::endl;
      NVUtil::dump(prof->properties);
      delete prof;
    }
  delete portlist;
}

int main(int argc, char** argv)
{
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->init(argc, argv);
  // activateManager() calls the module-init function, so it must be set before that.
  manager->setModuleInitProc(MyModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
