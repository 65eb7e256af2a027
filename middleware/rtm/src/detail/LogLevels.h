// Names, labels and terminal colours of the log levels.
#ifndef RTM_DETAIL_LOGLEVELS_H
#define RTM_DETAIL_LOGLEVELS_H

#include <rtm/SystemLogger.h>

#include <string>

namespace RTC
{
  namespace detail
  {

    struct LevelInfo
    {
      const char* name;   // accepted by setLevel and logger.log_level
      const char* label;  // printed between date and logger name
      const char* colour; // escape that starts a line on a terminal
    };

    // Indexed by level value.
    inline constexpr LevelInfo kLevels[] = {
      {"SILENT", " SILENT: ", ""},
      {"FATAL", " FATAL: ", "\x1b[31m"},
      {"ERROR", " ERROR: ", "\x1b[35m"},
      {"WARN", " WARNING: ", "\x1b[33m"},
      {"INFO", " INFO: ", "\x1b[34m"},
      {"DEBUG", " DEBUG: ", "\x1b[32m"},
      {"TRACE", " TRACE: ", "\x1b[36m"},
      {"VERBOSE", " VERBOSE: ", "\x1b[39m"},
      {"PARANOID", " PARANOID: ", "\x1b[37m"},
    };

    inline constexpr const char* kColourReset = "\x1b[0m";

    // Levels beyond the table print as the nearest end of it.
    inline const LevelInfo& levelInfo(int level)
    {
      if (level < Logger::RTL_SILENT)
        level = Logger::RTL_SILENT;
      if (level > Logger::RTL_PARANOID)
        level = Logger::RTL_PARANOID;
      return kLevels[level];
    }

    // Whether name (case-sensitive) names a level.
    inline bool isLevelName(const std::string& name)
    {
      for (const LevelInfo& info : kLevels)
        {
          if (name == info.name)
            return true;
        }
      return false;
    }

    // The level named name (case-sensitive); SILENT for an unknown name.
    inline int levelFromName(const std::string& name)
    {
      for (int level = Logger::RTL_SILENT; level <= Logger::RTL_PARANOID; ++level)
        {
          if (name == kLevels[level].name)
            return level;
        }
      return Logger::RTL_SILENT;
    }

  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_LOGLEVELS_H
