#ifndef COIL_DETAIL_PROPERTYKEY_H
#define COIL_DETAIL_PROPERTYKEY_H

#include <string>
#include <vector>

namespace coil
{
  namespace detail
  {
    // Splits a key path at every dot not preceded by a backslash; "\."
    // becomes a plain dot in the node name. "" gives no names.
    std::vector<std::string> splitKey(const std::string& key);

    // A node name as a key path element: dots written as "\.".
    std::string keyElement(const std::string& name);

    // A node name as written in the text form: escaped, with key
    // terminators (':', '=', blanks), comment marks ('#', '!') and dots
    // behind a backslash.
    std::string keyElementText(const std::string& name);

    // The inverse for a whole key read from the text form. "\." stays, so
    // that the key path still keeps the dot inside its name.
    std::string unescapeKeyText(const std::string& text);

    // One property line split at its key terminator (the first unescaped
    // ':' or '=', else the first unescaped blank); both parts untouched.
    struct KeyValueText
    {
      std::string key;
      std::string value;
    };
    KeyValueText splitKeyValue(const std::string& line);
  } // namespace detail
} // namespace coil

#endif // COIL_DETAIL_PROPERTYKEY_H
