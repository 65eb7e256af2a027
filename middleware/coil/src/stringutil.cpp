/*
 * Supplies the string helpers: conversion, lists, trimming, escapes, path tests and line reading.
 * Blanks are spaces and tabs for all trimming, which split and normalize take from the same erase
 * functions. Helpers with a non-const reference edit the caller's string, while toBool and
 * includes take copies they can lower-case freely. escape and unescape search one shared table,
 * which keeps them inverse to each other.
 */
#include <coil/stringutil.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>

namespace coil
{
  namespace
  {
    bool isBlank(char c)
    {
      return c == ' ' || c == '\t';
    }

    // The two-character escapes shared by escape() and unescape().
    struct EscapePair
    {
      char plain;
      char code;
    };
    // An entry added here takes effect in both directions. Each plain and each code character must
    // occur once, as the first match wins.
    constexpr EscapePair escapePairs[] = {
      {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}, {'\\', '\\'}, {'"', '"'}, {'\'', '\''},
    };
  } // namespace

  // Extraction with >> would stop at the first blank. A null str leaves val untouched.
  template <>
  bool stringTo<std::string>(std::string& val, const char* str)
  {
    if (str == nullptr)
      return false;
    val = str;
    return true;
  }

  std::string sprintf(const char* fmt, ...)
  {
    char buffer[sprintfMaxLength + 2];
    va_list args;
    va_start(args, fmt);
    // The size includes the terminator, so at most 2046 characters are written and the buffer ends
    // in a null.
    const int written = std::vsnprintf(buffer, sprintfMaxLength + 1, fmt, args);
    va_end(args);
    // A negative result reports a formatting error, so the buffer is not used.
    if (written < 0)
      return std::string();
    return std::string(buffer);
  }

  // yes is tested first and wins when str contains both. An empty yes is found in every string and
  // gives true.
  bool toBool(std::string str, std::string yes, std::string no, bool default_value)
  {
    toLower(str);
    toLower(yes);
    toLower(no);
    if (str.find(yes) != std::string::npos)
      return true;
    if (str.find(no) != std::string::npos)
      return false;
    return default_value;
  }

  vstring split(const std::string& input, const std::string& delimiter, bool ignore_empty)
  {
    vstring parts;
    if (input.empty())
      return parts;
    std::string::size_type begin = 0;
    while (true)
      {
        // find would match an empty delimiter at begin again and again, so it is treated as not
        // found.
        const std::string::size_type end =
          delimiter.empty() ? std::string::npos : input.find(delimiter, begin);
        std::string part =
          input.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        eraseBothEndsBlank(part);
        // "a,,b" gives "a", "" and "b", or just "a" and "b" with ignore_empty; "a," has an empty
        // last part.
        if (!part.empty() || !ignore_empty)
          parts.push_back(part);
        if (end == std::string::npos)
          break;
        begin = end + delimiter.size();
      }
    return parts;
  }

  bool includes(const vstring& list, std::string value, bool ignore_case)
  {
    if (ignore_case)
      toLower(value);
    // item is a copy, so lower-casing it leaves the list unchanged.
    for (std::string item : list)
      {
        if (ignore_case)
          toLower(item);
        if (item == value)
          return true;
      }
    return false;
  }

  bool includes(const std::string& list, std::string value, bool ignore_case)
  {
    // split trims the items but value is compared as given, so a value with blanks at its ends is
    // not found.
    return includes(split(list, ","), value, ignore_case);
  }

  std::string flatten(const vstring& sv)
  {
    std::string joined;
    for (std::size_t i = 0; i < sv.size(); ++i)
      {
        if (i != 0)
          joined += ", ";
        joined += sv[i];
      }
    return joined;
  }

  // sv is this function's own copy, so its items can be moved out. Each one is compared with all
  // results so far, which suits short lists.
  vstring unique_sv(vstring sv)
  {
    vstring unique;
    for (std::string& item : sv)
      if (std::find(unique.begin(), unique.end(), item) == unique.end())
        unique.push_back(std::move(item));
    return unique;
  }

  char** toArgv(const vstring& args)
  {
    char** argv = new char*[args.size() + 1];
    for (std::size_t i = 0; i < args.size(); ++i)
      {
        argv[i] = new char[args[i].size() + 1];
        // The extra byte copies the terminator supplied by c_str().
        std::memcpy(argv[i], args[i].c_str(), args[i].size() + 1);
      }
    argv[args.size()] = nullptr;
    return argv;
  }

  std::string normalize(std::string& str)
  {
    eraseBothEndsBlank(str);
    return toLower(str);
  }

  std::string toUpper(std::string& str)
  {
    // toupper is undefined for negative values other than EOF, which a plain char may hold; hence
    // the cast to unsigned char. toLower does the same.
    for (char& c : str)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return str;
  }

  std::string toLower(std::string& str)
  {
    for (char& c : str)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
  }

  unsigned int replaceString(std::string& str, const std::string& from, const std::string& to)
  {
    if (from.empty())
      return 0;
    unsigned int count = 0;
    std::string::size_type pos = 0;
    while ((pos = str.find(from, pos)) != std::string::npos)
      {
        str.replace(pos, from.size(), to);
        // Skips the inserted text: replacing "a" by "aa" would otherwise match its own output
        // without end.
        pos += to.size();
        ++count;
      }
    return count;
  }

  void eraseBlank(std::string& str)
  {
    // remove_if only moves the kept characters forward; erase then cuts the leftover tail.
    str.erase(std::remove_if(str.begin(), str.end(), isBlank), str.end());
  }

  void eraseHeadBlank(std::string& str)
  {
    str.erase(str.begin(), std::find_if_not(str.begin(), str.end(), isBlank));
  }

  void eraseTailBlank(std::string& str)
  {
    // base() points just behind the last non-blank character, or to the beginning if there is
    // none, which empties the string.
    str.erase(std::find_if_not(str.rbegin(), str.rend(), isBlank).base(), str.end());
  }

  void eraseBothEndsBlank(std::string& str)
  {
    eraseTailBlank(str);
    eraseHeadBlank(str);
  }

  std::string escape(const std::string& str)
  {
    std::string escaped;
    escaped.reserve(str.size());
    for (char c : str)
      {
        const EscapePair* pair = std::find_if(std::begin(escapePairs), std::end(escapePairs),
                                              [c](const EscapePair& p) { return p.plain == c; });
        if (pair != std::end(escapePairs))
          {
            // The backslash itself is in the table and comes out doubled, so unescape can tell it
            // from the start of an escape.
            escaped += '\\';
            escaped += pair->code;
          }
        else
          {
            escaped += c;
          }
      }
    return escaped;
  }

  std::string unescape(const std::string& str)
  {
    std::string plain;
    plain.reserve(str.size());
    for (std::string::size_type i = 0; i < str.size(); ++i)
      {
        if (str[i] != '\\' || i + 1 == str.size())
          {
            plain += str[i];
            continue;
          }
        const char code = str[i + 1];
        const EscapePair* pair =
          std::find_if(std::begin(escapePairs), std::end(escapePairs),
                       [code](const EscapePair& p) { return p.code == code; });
        if (pair != std::end(escapePairs))
          {
            plain += pair->plain;
            // Skips the code character as well: in "\\n", written with two backslashes, the second
            // one does not start a new escape.
            ++i;
          }
        else
          {
            plain += '\\'; // not an escape: kept, the next char follows
          }
      }
    return plain;
  }

  bool isEscaped(const std::string& str, std::string::size_type pos)
  {
    // pos may equal the size, which asks about a character that would be appended there.
    if (pos > str.size())
      return false;
    std::string::size_type backslashes = 0;
    // Three backslashes before pos are one escaped backslash and one that escapes the character;
    // two leave it unescaped.
    while (pos > 0 && str[pos - 1] == '\\')
      {
        ++backslashes;
        --pos;
      }
    return backslashes % 2 == 1;
  }

  bool isAbsolutePath(const std::string& str)
  {
    if (!str.empty() && str[0] == '/')
      return true;
    // The size is tested before the characters are read. "C:" and "C:x" do not count as absolute.
    if (str.size() >= 3 && std::isalpha(static_cast<unsigned char>(str[0])) && str[1] == ':' &&
        (str[2] == '\\' || str[2] == '/'))
      return true;
    // compare clips to the length of str, so a shorter string is simply unequal.
    return str.compare(0, 2, "\\\\") == 0;
  }

  bool isURL(const std::string& str)
  {
    const std::string::size_type pos = str.find("://");
    return pos != std::string::npos && pos != 0;
  }

  std::istream& getlinePortable(std::istream& in, std::string& line)
  {
    line.clear();
    // true keeps the sentry from skipping whitespace, which would swallow empty lines and leading
    // blanks.
    std::istream::sentry guard(in, true);
    if (!guard)
      return in;
    std::streambuf* buffer = in.rdbuf();
    while (true)
      {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof())
          {
            // A last line without a line end is still delivered: eofbit alone leaves a while
            // loop's test true, and the next call fails.
            if (line.empty())
              in.setstate(std::ios::eofbit | std::ios::failbit);
            else
              in.setstate(std::ios::eofbit);
            return in;
          }
        if (c == '\n')
          return in;
        if (c == '\r')
          {
            // Only peeks, so "\r\n" is one line end while a lone "\r" leaves the next character
            // for the following line.
            if (buffer->sgetc() == '\n')
              buffer->sbumpc();
            return in;
          }
        line += static_cast<char>(c);
      }
  }
} // namespace coil
