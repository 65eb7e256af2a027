#ifndef COIL_STRINGUTIL_H
#define COIL_STRINGUTIL_H

#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace coil
{
  typedef std::vector<std::string> vstring;

  // --- conversion ---
  // Stream extraction from str; false for null or when nothing could be
  // read. Trailing text is ignored ("12x" gives 12 and true).
  template <typename To>
  bool stringTo(To& val, const char* str)
  {
    if (str == nullptr)
      return false;
    std::istringstream in(str);
    return !(in >> val).fail();
  }

  // Copies the whole text unchanged.
  template <>
  bool stringTo<std::string>(std::string& val, const char* str);

  // Stream insertion to text.
  template <class P>
  std::string otos(P n)
  {
    std::ostringstream out;
    out << n;
    return out.str();
  }

  // printf into a string. Output longer than sprintfMaxLength characters
  // is cut there.
  constexpr std::size_t sprintfMaxLength = 2046;
  std::string sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

  // Case-insensitive substring test: str contains yes -> true; else str
  // contains no -> false; else default_value.
  bool toBool(std::string str, std::string yes, std::string no, bool default_value = true);

  // --- lists ---
  // Splits at every delimiter; parts are trimmed of spaces and tabs.
  // Empty input gives an empty list; empty parts are kept unless
  // ignore_empty. An empty delimiter gives the trimmed input as one part.
  vstring split(const std::string& input, const std::string& delimiter, bool ignore_empty = false);
  // Whether value is in list.
  bool includes(const vstring& list, std::string value, bool ignore_case = true);
  // Whether value is in the comma-separated list.
  bool includes(const std::string& list, std::string value, bool ignore_case = true);
  // Joins with ", ".
  std::string flatten(const vstring& sv);
  // Removes duplicates, keeping first occurrences in order.
  vstring unique_sv(vstring sv);
  // A null-terminated argv copy of args. The caller owns it: delete[]
  // every string, then the array.
  char** toArgv(const vstring& args);

  // --- editing in place ---
  // Trims spaces and tabs and lower-cases str in place; returns the result.
  std::string normalize(std::string& str);
  // Upper-/lower-cases str in place; returns the result.
  std::string toUpper(std::string& str);
  std::string toLower(std::string& str);
  // Replaces every occurrence of from (non-empty) by to; returns the count.
  unsigned int replaceString(std::string& str, const std::string& from, const std::string& to);
  // Blank = space or tab.
  void eraseBlank(std::string& str);         // all blanks
  void eraseHeadBlank(std::string& str);     // leading blanks
  void eraseTailBlank(std::string& str);     // trailing blanks
  void eraseBothEndsBlank(std::string& str); // both

  // --- escapes ---
  // Writes tab, newline, form feed, carriage return, backslash and both
  // quotes as \t \n \f \r \\ \" \'.
  std::string escape(const std::string& str);
  // The inverse of escape. A backslash before any other character, or at
  // the end, is kept as it is.
  std::string unescape(const std::string& str);
  // Whether the character at pos is preceded by an odd number of
  // backslashes.
  bool isEscaped(const std::string& str, std::string::size_type pos);

  // --- paths ---
  // "/..." or a Windows drive ("C:\", "C:/") or UNC ("\\") path.
  bool isAbsolutePath(const std::string& str);
  // "<scheme>://..." with a non-empty scheme.
  bool isURL(const std::string& str);

  // Reads one line ending in "\n", "\r\n" or "\r"; the end is not stored.
  std::istream& getlinePortable(std::istream& in, std::string& line);
} // namespace coil

#endif // COIL_STRINGUTIL_H
