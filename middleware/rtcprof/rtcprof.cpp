// rtcprof FILE: prints the component profile of a module as "key: value"
// lines. It loads the module into a manager of its own (no servant, no
// naming, no log) and prints the one factory the module registered. The
// manager's loadable-module listing runs it for each module file it finds.
#include <rtm/Manager.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
  const char* const usage =
    "Usage: rtcprof FILE\n"
    "Prints the component profile of the module FILE (a shared object with\n"
    "an init function NameInit, Name being the file name up to its first\n"
    "\".\") as \"key: value\" lines.\n"
    "Exit status: 0 with the profile; 255 when there is not exactly one\n"
    "argument, the module cannot be loaded, or it registers no component\n"
    "type or more than one.\n";

  const int failure = 255;

  std::vector<std::string> managerOptions(const std::string& folder)
  {
    return {"rtcprof",
            "-o",
            "manager.modules.load_path:" + folder,
            "-o",
            "manager.modules.abs_path_allowed:NO",
            "-o",
            "manager.corba_servant:NO",
            "-o",
            "manager.shutdown_auto:NO",
            "-o",
            "naming.enable:NO",
            "-o",
            "logger.enable:NO",
            "-o",
            "timer.enable:NO",
            "-o",
            "corba.endpoint:127.0.0.1:"};
  }

  // The one factory registered between the two listings (factories are
  // listed in registration order); false when there is not exactly one.
  bool newProfile(const std::vector<coil::Properties>& before,
                  const std::vector<coil::Properties>& after, coil::Properties& profile)
  {
    if (after.size() != before.size() + 1)
      return false;
    profile = after.back();
    return true;
  }
} // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
      std::cout << usage;
      return 0;
    }
  if (argc != 2)
    {
      std::cerr << usage;
      return failure;
    }
  const std::string path = argv[1];
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);

  std::vector<std::string> options = managerOptions(folder);
  std::vector<char*> managerArgv;
  for (std::string& option : options)
    managerArgv.push_back(&option[0]);
  managerArgv.push_back(nullptr);
  RTC::Manager* manager = RTC::Manager::init(static_cast<int>(options.size()), managerArgv.data());

  const std::vector<coil::Properties> before = manager->getFactoryProfiles();
  const RTC::ReturnCode_t loaded = manager->load(file.c_str(), "");
  coil::Properties profile;
  const bool one =
    loaded == RTC::RTC_OK && newProfile(before, manager->getFactoryProfiles(), profile);
  if (one)
    {
      for (const std::string& key : profile.propertyNames())
        std::cout << key << ": " << profile.getProperty(key) << "\n";
      std::cout << std::flush;
    }
  else if (loaded == RTC::RTC_OK)
    {
      std::cerr << "rtcprof: " << path << " registers no component type, or more than one"
                << std::endl;
    }
  else
    {
      std::cerr << "rtcprof: " << path << " cannot be loaded" << std::endl;
    }
  manager->shutdown();
  return one ? 0 : failure;
}
