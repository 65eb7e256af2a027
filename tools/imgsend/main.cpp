// imgsend: hosts one "imgsend" component that sends images on its OutPort
// "image". Its own flags are turned into manager options; see --help.
#include "imgsend/CommandLine.h"
#include "imgsend/ImageSender.h"

#include <host_main/HostMain.h>

#include <rtm/Manager.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
  // Set by ModuleInit, which runs inside activateManager(). The program
  // ends itself once the manager has returned control: a shut-down from
  // inside the module-init function need not return on every middleware.
  bool componentCreated = false;

  void ModuleInit(RTC::Manager* manager)
  {
    imgsendInit(manager);
    componentCreated = manager->createComponent(imgsend::componentTypeName) != nullptr;
  }

  // The name the program was started by, without its folder, as its help
  // and its messages name it (and so the man page made from the help).
  std::string invokedName(const char* argv0)
  {
    const std::string path = argv0;
    return path.substr(path.rfind('/') + 1);
  }
} // namespace

int main(int argc, char** argv)
{
  const std::string program = argc > 0 ? invokedName(argv[0]) : "imgsend";
  imgsend::CommandLine line =
    imgsend::translateCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!line.error.empty())
    {
      std::cerr << program << ": " << line.error << std::endl;
      return 2;
    }
  if (line.help)
    {
      std::cout << imgsend::usageText(program);
      return 0;
    }
  if (boost::optional<int> status = host_main::answerBeforeManager(
        "imgsend", line.managerArgs, imgsend::usageText(program), std::cout, std::cerr))
    return *status;
  std::vector<char*> managerArgv{argv[0]};
  for (std::string& arg : line.managerArgs)
    managerArgv.push_back(&arg[0]);
  managerArgv.push_back(nullptr);

  host_main::raiseMessageLimit();
  RTC::Manager* manager =
    RTC::Manager::init(static_cast<int>(managerArgv.size() - 1), managerArgv.data());
  manager->setModuleInitProc(ModuleInit);
  if (!manager->activateManager())
    {
      // The manager has logged the reason at ERROR, which also reaches
      // standard error.
      std::cerr << program << ": the manager could not be activated" << std::endl;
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
  return 0;
}
