/*
 * Translates between node names, dotted keys and the text form of an entry. keyElement guards only
 * dots, for keys passed between methods, while keyElementText also guards what would end a key or
 * turn its line into a comment. On the way back splitKeyValue finds the terminator,
 * unescapeKeyText undoes the text escapes and splitKey cuts the path into names.
 */
#include "detail/PropertyKey.h"

#include <coil/stringutil.h>

namespace coil
{
  namespace detail
  {
    std::vector<std::string> splitKey(const std::string& key)
    {
      std::vector<std::string> names;
      if (key.empty())
        return names;
      std::string name;
      for (std::string::size_type i = 0; i < key.size(); ++i)
        {
          // "a\.b.c" gives "a.b" and "c"; a backslash before any other character stays in the
          // name.
          if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == '.')
            {
              name += '.';
              ++i;
            }
          else if (key[i] == '.')
            {
              names.push_back(name);
              name.clear();
            }
          else
            {
              name += key[i];
            }
        }
      // The last name has no dot behind it, so "a." ends in an empty name.
      names.push_back(name);
      return names;
    }

    std::string keyElement(const std::string& name)
    {
      std::string element = name;
      replaceString(element, ".", "\\.");
      return element;
    }

    namespace
    {
      // Characters a key holds behind a backslash in the text form: those
      // that would end it, and those that would turn its line into a
      // comment.
      bool isEscapedInKeyText(char c)
      {
        return c == ':' || c == '=' || c == ' ' || c == '#' || c == '!';
      }
    } // namespace

    std::string keyElementText(const std::string& name)
    {
      std::string text;
      // escape runs first, so the backslashes added in this loop are not doubled by it.
      for (char c : escape(name))
        {
          if (isEscapedInKeyText(c) || c == '.')
            text += '\\';
          text += c;
        }
      return text;
    }

    std::string unescapeKeyText(const std::string& text)
    {
      std::string key;
      for (std::string::size_type i = 0; i < text.size(); ++i)
        {
          if (text[i] != '\\' || i + 1 == text.size())
            {
              key += text[i];
              continue;
            }
          // Steps onto the character behind the backslash, so the pair is consumed together.
          const char next = text[++i];
          if (isEscapedInKeyText(next))
            key += next;
          else if (next == '.')
            key += "\\.";
          else
            key += unescape(text.substr(i - 1, 2));
        }
      return key;
    }

    namespace
    {
      std::string::size_type findUnescaped(const std::string& line, const char* terminators)
      {
        for (std::string::size_type pos = line.find_first_of(terminators); pos != std::string::npos;
             pos = line.find_first_of(terminators, pos + 1))
          if (!isEscaped(line, pos))
            return pos;
        return std::string::npos;
      }
    } // namespace

    KeyValueText splitKeyValue(const std::string& line)
    {
      // ':' and '=' are sought in the whole line before blanks count: "a b: c" splits into "a b"
      // and " c".
      std::string::size_type end = findUnescaped(line, ":=");
      if (end == std::string::npos)
        end = findUnescaped(line, " \t");
      if (end == std::string::npos)
        return {line, std::string()};
      return {line.substr(0, end), line.substr(end + 1)};
    }
  } // namespace detail
} // namespace coil
