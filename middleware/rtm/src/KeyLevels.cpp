/*
 * Limits how deeply dotted property keys may nest, by counting levels, finding the first name in a
 * list that exceeds the maximum, and describing such a key for messages.
 */
#include "detail/KeyLevels.h"

namespace RTC
{
  namespace detail
  {
    std::size_t keyLevels(const std::string& key)
    {
      std::size_t levels = 1;
      // A dot after a backslash does not separate: "a.b\.c" has 2 levels. An empty key has 1.
      for (std::string::size_type i = 0; i < key.size(); ++i)
        if (key[i] == '.' && (i == 0 || key[i - 1] != '\\'))
          ++levels;
      return levels;
    }

    bool withinKeyLevels(const std::string& key)
    {
      return keyLevels(key) <= maxKeyLevels;
    }

    const char* firstTooDeepName(const SDOPackage::NVList& list)
    {
      for (CORBA::ULong i = 0; i < list.length(); ++i)
        if (!withinKeyLevels(static_cast<const char*>(list[i].name)))
          return list[i].name;
      return nullptr;
    }

    std::string tooDeepKeySummary(const std::string& key)
    {
      // Longer keys are cut to 40 characters plus "...".
      const std::string::size_type shown = 40;
      return "\"" + key.substr(0, shown) + (key.size() > shown ? "..." : "") + "\" (" +
             std::to_string(keyLevels(key)) + " levels, at most " + std::to_string(maxKeyLevels) +
             ")";
    }
  } // namespace detail
} // namespace RTC
