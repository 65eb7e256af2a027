/*
 * Turns a requested module name into the file to load, or into an error code with a reason, and
 * derives the init function that belongs to a file. Configuration enters through
 * modulePathRules(), whose result the caller hands to resolveModulePath() with its own test for
 * readable files, so nothing here touches the file system itself. remoteModuleNameRefusal() looks
 * at the name alone and is stricter: configuration cannot relax it, and an empty answer means no
 * objection. No state is kept between calls.
 */
#include "detail/ModulePaths.h"

#include <coil/stringutil.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Compares whole parts between slashes, so "a/../b.so" matches while "a..b.so" does not.
      bool hasParentPart(const std::string& name)
      {
        for (const std::string& part : coil::split(name, "/"))
          if (part == "..")
            return true;
        return false;
      }

      ModulePath refused(ReturnCode_t code, const std::string& reason)
      {
        ModulePath result;
        result.code = code;
        result.reason = reason;
        return result;
      }
    } // namespace

    ModulePathRules modulePathRules(const coil::Properties& config)
    {
      ModulePathRules rules;
      rules.loadPath = coil::split(config.getProperty("manager.modules.load_path"), ",", true);
      rules.absolutePathAllowed =
        coil::toBool(config.getProperty("manager.modules.abs_path_allowed"), "YES", "NO", false);
      rules.downloadAllowed =
        coil::toBool(config.getProperty("manager.modules.download_allowed"), "YES", "NO", false);
      return rules;
    }

    // The checks run from the form of the name to the file system: empty, URL, absolute, "..",
    // then the search. A URL is refused whatever the rules say; downloadAllowed only selects the
    // reason given.
    ModulePath resolveModulePath(const std::string& name, const ModulePathRules& rules,
                                 const std::function<bool(const std::string&)>& readable)
    {
      if (name.empty())
        return refused(BAD_PARAMETER, "empty module name");
      if (name.find("://") != std::string::npos)
        return refused(PRECONDITION_NOT_MET,
                       rules.downloadAllowed
                         ? "loading from a URL is not implemented"
                         : "loading from a URL is not allowed (manager.modules.download_allowed)");
      if (name[0] == '/')
        {
          if (!rules.absolutePathAllowed)
            return refused(PRECONDITION_NOT_MET,
                           "absolute paths are not allowed (manager.modules.abs_path_allowed)");
          if (!readable(name))
            return refused(BAD_PARAMETER, "no such readable file");
          ModulePath result;
          result.path = name;
          return result;
        }
      if (!rules.absolutePathAllowed && hasParentPart(name))
        return refused(PRECONDITION_NOT_MET,
                       "\"..\" leads outside the load path while absolute paths are not allowed");
      // The first folder with a readable match wins, so the order of the load path decides between
      // files of the same name.
      for (const std::string& folder : rules.loadPath)
        {
          const std::string candidate = folder + "/" + name;
          if (readable(candidate))
            {
              ModulePath result;
              result.path = candidate;
              return result;
            }
        }
      return refused(BAD_PARAMETER, "not found in manager.modules.load_path (" +
                                      coil::flatten(rules.loadPath) + ")");
    }

    std::string remoteModuleNameRefusal(const std::string& name)
    {
      if (!name.empty() && name[0] == '/')
        return "a remote caller may not name an absolute path; name a file of "
               "manager.modules.load_path";
      if (hasParentPart(name))
        return "a remote caller may not name a path with \"..\"; name a file of "
               "manager.modules.load_path";
      return "";
    }

    // Cuts the base name at its first dot, not its last: "/opt/m/Foo.1.so" gives "FooInit". A name
    // without a dot is used whole.
    std::string initFunctionName(const std::string& fname)
    {
      const std::string::size_type slash = fname.rfind('/');
      const std::string base = slash == std::string::npos ? fname : fname.substr(slash + 1);
      return base.substr(0, base.find('.')) + "Init";
    }

    PreloadEntry parsePreloadEntry(const std::string& entry)
    {
      PreloadEntry result;
      const std::string::size_type open = entry.find('(');
      if (open != std::string::npos && !entry.empty() && entry.back() == ')')
        {
          result.file = entry.substr(0, open);
          // The 2 stands for the two parentheses: "Foo.so(BarInit)" has 15 characters with "(" at
          // index 6, so 15 - 6 - 2 = 7 characters are taken, "BarInit".
          result.initFunction = entry.substr(open + 1, entry.size() - open - 2);
          coil::eraseBothEndsBlank(result.file);
          coil::eraseBothEndsBlank(result.initFunction);
        }
      else
        {
          result.file = entry;
        }
      return result;
    }
  } // namespace detail
} // namespace RTC
