// The rules that turn a module name into the file the manager opens and the
// init function it calls.
#ifndef RTM_DETAIL_MODULEPATHS_H
#define RTM_DETAIL_MODULEPATHS_H

#include <rtm/RTC.h>

#include <coil/Properties.h>

#include <functional>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // The manager.modules.* keys that decide which files may be opened.
    struct ModulePathRules
    {
      std::vector<std::string> loadPath; // folders searched for relative names
      bool absolutePathAllowed = false;
      bool downloadAllowed = false;
    };
    ModulePathRules modulePathRules(const coil::Properties& config);

    // The outcome of resolving a name: the path to open, or why none.
    struct ModulePath
    {
      ReturnCode_t code = RTC_OK;
      std::string path;   // "<folder>/<name>" for a relative name
      std::string reason; // what was refused, when code is not RTC_OK
    };

    // An absolute name is used as it is, when allowed. A relative one is
    // tried as "<folder>/<name>" in each load-path folder in order, and the
    // first that `readable` accepts wins. Refused: an empty name, a URL, an
    // absolute name while absolute paths are not allowed, and then also a
    // relative name with a ".." part, which would reach outside the
    // load-path folders.
    ModulePath resolveModulePath(const std::string& name, const ModulePathRules& rules,
                                 const std::function<bool(const std::string&)>& readable);

    // Why a module name from a remote caller is refused, or empty when it
    // is not: such a caller may only name a file inside the load-path
    // folders, so neither an absolute name nor a ".." part is taken,
    // whatever manager.modules.abs_path_allowed says (that setting governs
    // the host's own start-up lists).
    std::string remoteModuleNameRefusal(const std::string& name);

    // The file's base name up to its first "." followed by "Init":
    // "Foo.so" and "/opt/rtc/Foo.so" give "FooInit".
    std::string initFunctionName(const std::string& fname);

    // One manager.modules.preload entry: "File.so" (init function derived
    // from the name) or "File.so(InitFunction)".
    struct PreloadEntry
    {
      std::string file;
      std::string initFunction; // empty: derived from file
    };
    PreloadEntry parsePreloadEntry(const std::string& entry);
  } // namespace detail
} // namespace RTC

#endif
