/*
 * Turns the text that asks for a component, an id with optional settings such as
 * "id?key=value&key=value", into properties, and reads a context's type name and rate from text.
 * Bad component text is reported through a result whose error says why; ok is set only once the id
 * has passed its checks.
 */
#include "detail/ComponentArguments.h"

#include "detail/KeyLevels.h"

#include <coil/stringutil.h>

#include <algorithm>
#include <cstdlib>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      const char* const idKeys[] = {"vendor", "category", "implementation_id", "version"};

      ComponentArguments failure(const std::string& why)
      {
        ComponentArguments result;
        result.error = why;
        return result;
      }
    } // namespace

    // A pair without exactly one '=' or with an empty key is skipped, not reported: of "a=1&b&=2"
    // just a=1 is kept.
    coil::Properties parseSettings(const std::string& text)
    {
      coil::Properties settings;
      for (const std::string& pair : coil::split(text, "&", true))
        {
          coil::vstring keyValue = coil::split(pair, "=");
          if (keyValue.size() != 2 || keyValue[0].empty())
            continue;
          settings.setProperty(keyValue[0], keyValue[1]);
        }
      return settings;
    }

    ComponentArguments parseComponentArguments(const std::string& text)
    {
      if (std::count(text.begin(), text.end(), '?') > 1)
        return failure("more than one '?' in \"" + text + "\"");

      std::string::size_type question = text.find('?');
      std::string idText = text.substr(0, question);
      coil::eraseBothEndsBlank(idText);
      // A short id gives just the implementation: "Foo" becomes "RTC:::Foo:", whose five fields
      // leave vendor, category and version empty.
      if (idText.find(':') == std::string::npos)
        idText = "RTC:::" + idText + ":";

      coil::vstring fields = coil::split(idText, ":");
      if (fields.size() != 5)
        return failure("\"" + idText +
                       "\" is not of the form RTC:vendor:category:implementation_id:version");
      if (fields[0] != "RTC")
        return failure("\"" + idText + "\" does not start with \"RTC\"");
      if (fields[3].empty())
        return failure("no implementation_id in \"" + text + "\"");

      ComponentArguments result;
      result.ok = true;
      // fields[0] is the "RTC" tag, so idKeys[i] pairs with fields[i + 1].
      for (int i = 0; i < 4; ++i)
        result.id.setProperty(idKeys[i], fields[i + 1]);
      if (question != std::string::npos)
        result.settings = parseSettings(text.substr(question + 1));
      // One key nested too deeply fails the whole request; the result built so far is dropped.
      for (const std::string& key : result.settings.propertyNames())
        if (!withinKeyLevels(key))
          return failure("the option key " + tooDeepKeySummary(key) + " is refused");
      return result;
    }

    std::string contextTypeName(const std::string& text)
    {
      std::string name = text.substr(0, text.find('?'));
      coil::eraseBothEndsBlank(name);
      return name;
    }

    std::optional<double> contextRate(const std::string& text)
    {
      char* end = nullptr;
      // The range test below is written negated so that NaN, which strtod accepts, is refused too.
      const double rate = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !(rate >= minContextRate && rate <= maxContextRate))
        return std::nullopt;
      return rate;
    }
  } // namespace detail
} // namespace RTC
