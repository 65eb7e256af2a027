/*
 * Decides whether a configuration key is reserved for the host, by comparing it and each node
 * above it with a table of patterns. The result is the matching entry's description of what the
 * key controls, or null when the key is free to use. A separate check spots values that refer to
 * environment variables.
 */
#include "detail/HostOnlyKeys.h"

#include <fnmatch.h>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      struct HostOnlyKey
      {
        const char* pattern; // fnmatch pattern; "*" also matches dots
        const char* controls;
        bool alsoCreationOption; // refused as a create_component option too
      };

      // The one table of host-only keys.
      const HostOnlyKey hostOnlyKeys[] = {
        {"manager.modules", "which modules are loaded and which programs list them", false},
        {"manager.refstring_path", "a file the manager writes", false},
        {"manager.command", "a program", false},
        {"manager.*_cmd", "a program", false},
        {"manager.*_path", "a file or folder", false},
        {"manager.*_paths", "folders", false},
        {"manager.name", "the object key of this and of the managers it calls", false},
        {"module", "module folders", false},
        {"corba", "ORB arguments, endpoints, name servers and the master's address", false},
        {"logger", "log files and what is logged", false},
        {"config_file", "a file read into a component's configuration", true},
        {"*.config_file", "a file read into a component's configuration", true},
        {"exec_cxt.*.type", "the execution-context code a component runs in", false},
        {"*.exec_cxt.*.type", "the execution-context code a component runs in", false},
      };

      // Removes the backslash of each escaped dot, so "a\.b" is compared as "a.b" and escaping
      // cannot hide a key from the table.
      std::string withPlainDots(std::string key)
      {
        for (std::string::size_type at = key.find("\\."); at != std::string::npos;
             at = key.find("\\.", at + 1))
          key.erase(at, 1);
        return key;
      }

      bool matches(const char* pattern, const std::string& key)
      {
        return ::fnmatch(pattern, key.c_str(), 0) == 0;
      }
    } // namespace

    const char* hostOnlyKey(const std::string& key, KeySource source)
    {
      const std::string plain = withPlainDots(key);
      // The first matching entry wins. For "corba.args" the entry "corba" fails on the full key,
      // then matches once the last node is cut off. An empty key never enters the inner loop and
      // gives null.
      for (const HostOnlyKey& entry : hostOnlyKeys)
        {
          if (source == KeySource::CreationOption && !entry.alsoCreationOption)
            continue;
          // The key itself, then each node above it.
          for (std::string::size_type end = plain.size(); end != 0 && end != std::string::npos;
               end = plain.rfind('.', end - 1))
            if (matches(entry.pattern, plain.substr(0, end)))
              return entry.controls;
        }
      return nullptr;
    }

    bool namesEnvironmentVariable(const std::string& value)
    {
      // The opening characters alone count; a closing bracket is not looked for.
      return value.find("${") != std::string::npos || value.find("$(") != std::string::npos;
    }
  } // namespace detail
} // namespace RTC
