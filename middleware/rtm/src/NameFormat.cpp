/*
 * Expands naming formats, replacing percent codes by component or manager properties and bracketed
 * names after a dollar sign by environment variables. Expansion is one pass from left to right,
 * and inserted text is not scanned again, so a percent sign inside a property value comes out
 * unchanged. Lists of formats are tidied separately, without expanding them.
 */
#include "detail/NameFormat.h"

#include <coil/stringutil.h>

#include <cstdlib>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      std::string withoutPrefix(const std::string& text, const std::string& prefix)
      {
        // A text shorter than the prefix does not match and is returned whole. With prefix "Arm",
        // "Arm0" becomes "0".
        if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0)
          return text.substr(prefix.size());
        return text;
      }

      std::string expandCode(char code, const coil::Properties& component,
                             const coil::Properties& manager)
      {
        switch (code)
          {
          case 'n':
            return component.getProperty("instance_name");
          case 't':
          case 'm':
            return component.getProperty("type_name");
          case 'v':
            return component.getProperty("version");
          case 'V':
            return component.getProperty("vendor");
          case 'c':
            return component.getProperty("category");
          case 'i':
            return component.getProperty("implementation_id");
          case 'N':
            return withoutPrefix(component.getProperty("instance_name"),
                                 component.getProperty("implementation_id"));
          case 'h':
            return manager.getProperty("os.hostname");
          case 'M':
            return manager.getProperty("manager.name");
          case 'p':
            return manager.getProperty("manager.pid");
          default:
            // An unknown code stands for itself, so "%%" yields "%" and "%x" yields "x".
            return std::string(1, code);
          }
      }

      char closingBracket(char opening)
      {
        return opening == '{' ? '}' : ')';
      }
    } // namespace

    std::string formatName(const std::string& format, const coil::Properties& component,
                           const coil::Properties& manager)
    {
      std::string out;
      for (std::string::size_type i = 0; i < format.size(); ++i)
        {
          char c = format[i];
          if (c == '%')
            {
              // The increment consumes the code character together with the percent sign. A
              // percent sign at the very end has no code and is dropped.
              if (i + 1 < format.size())
                out += expandCode(format[++i], component, manager);
              continue;
            }
          if (c == '$' && i + 1 < format.size() && (format[i + 1] == '{' || format[i + 1] == '('))
            {
              std::string::size_type end = format.find(closingBracket(format[i + 1]), i + 2);
              if (end != std::string::npos)
                {
                  // For "${HOME}" at i = 0, end is 6 and the name is the 4 characters from index
                  // 2.
                  std::string name = format.substr(i + 2, end - i - 2);
                  const char* value = std::getenv(name.c_str());
                  // An unset variable expands to nothing. Without a closing bracket this branch is
                  // not reached, and the dollar sign is copied as ordinary text.
                  if (value)
                    out += value;
                  i = end;
                  continue;
                }
            }
          out += c;
        }
      return out;
    }

    std::string normalizeNameFormats(const std::string& formats)
    {
      return coil::flatten(coil::unique_sv(coil::split(formats, ",", true)));
    }
  } // namespace detail
} // namespace RTC
