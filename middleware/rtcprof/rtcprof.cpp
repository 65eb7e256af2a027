// rtcprof FILE: prints the component profile of a module as "key: value"
// lines. It loads the module into a manager of its own (no servant, no
// naming; its log holds errors only and they reach standard error) and
// prints the one factory the module registered. The
// manager's loadable-module listing runs it for each module file it finds.
#include <rtm/Manager.h>

#include <cstdlib>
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
    "  -h, --help     this text\n"
    "      --version  the program's version\n"
    "Exit status: 0 with the profile; 255 when the module cannot be loaded\n"
    "(the reason, the dynamic loader's among them, is printed first) or it\n"
    "registers no component type or more than one; 2 for a wrong command line.\n";

  const int usageError = 2;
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
            "logger.log_level:ERROR",
            "-o",
            "logger.file_name:/dev/null",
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

  // Answers --version as every program on the layer does, and ends.
  [[noreturn]] void printVersion()
  {
    std::vector<std::string> options = {"rtcprof", "--version"};
    std::vector<char*> managerArgv = {&options[0][0], &options[1][0], nullptr};
    RTC::Manager::init(2, managerArgv.data());
    std::exit(0);
  }
} // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    {
      std::cout << usage;
      return 0;
    }
  if (args.size() == 1 && args[0] == "--version")
    printVersion();
  if (args.size() == 1 && args[0].size() > 1 && args[0][0] == '-')
    {
      std::cerr << "rtcprof: unknown option '" << args[0] << "' (see --help)" << std::endl;
      return usageError;
    }
  if (args.size() != 1)
    {
      std::cerr << usage;
      return usageError;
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
      // The manager has logged why at ERROR, which reaches standard error.
      std::cerr << "rtcprof: " << path << " cannot be loaded" << std::endl;
    }
  manager->shutdown();
  return one ? 0 : failure;
}
