/*
 * Finds the IDL definition of a data type among the embedded IDL texts. The type name is split
 * into module and name, and the first text that defines the name is chosen. The result joins that
 * text with those it includes, so it can be read without any #include. A type outside module RTC,
 * or one that no text defines, gives none.
 */
#include "rtctl/IdlSchema.h"

#include <regex>
#include <sstream>
#include <vector>

#include "detail/IdlTexts.h"

namespace rtctl
{
  namespace
  {

    std::string withoutPreprocessorLines(const char* text)
    {
      std::istringstream lines(text);
      std::string kept;
      // Blank lines are kept, as are lines where the '#' is not the first character.
      for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 1, "#") != 0)
          kept += line + "\n";
      return kept;
    }

    // "IDL:RTC/TimedLong:1.0" -> {"RTC", "TimedLong"}; a short name is of
    // module RTC.
    std::vector<std::string> scopedParts(const std::string& dataType)
    {
      std::string path = dataType;
      if (path.compare(0, 4, "IDL:") == 0)
        {
          path = path.substr(4);
          // Cuts the version: "RTC/TimedLong:1.0" becomes "RTC/TimedLong". With no colon left,
          // rfind gives npos and the whole text stays.
          path = path.substr(0, path.rfind(':'));
        }
      std::vector<std::string> parts;
      std::istringstream pieces(path);
      for (std::string part; std::getline(pieces, part, '/');)
        parts.push_back(part);
      if (parts.size() == 1)
        parts.insert(parts.begin(), "RTC");
      return parts;
    }

    const char* fileIncludes(const std::string& file)
    {
      // What each file includes, in the order the text must hold them.
      if (file == "ExtendedDataTypes.idl")
        return "BasicDataType.idl";
      if (file == "InterfaceDataTypes.idl")
        return "BasicDataType.idl ExtendedDataTypes.idl";
      if (file == "Timed_cvMat.idl")
        return "BasicDataType.idl";
      return "";
    }

  } // namespace

  boost::optional<IdlSchema> idlSchemaOf(const std::string& dataType)
  {
    const std::vector<std::string> parts = scopedParts(dataType);
    if (parts.size() != 2 || parts[0] != "RTC" || parts[1].empty())
      return boost::none;
    // The word boundaries keep TimedLong from matching TimedLongSeq, and [^;]* keeps a typedef
    // match within one declaration.
    const std::regex definition("\\b(struct|enum|typedef[^;]*)\\s+" + parts[1] + "\\b");
    for (std::size_t i = 0; i < detail::idlTextCount; ++i)
      {
        const detail::IdlText& file = detail::idlTexts[i];
        if (!std::regex_search(file.text, definition))
          continue;
        const std::string includes = std::string(fileIncludes(file.file)) + " " + file.file;
        std::string text;
        // Texts are joined in table order, not in the order of the includes string, so the table
        // must hold a file after those it includes.
        for (std::size_t j = 0; j < detail::idlTextCount; ++j)
          if (includes.find(detail::idlTexts[j].file) != std::string::npos)
            text += withoutPreprocessorLines(detail::idlTexts[j].text);
        return IdlSchema{parts[0] + "::" + parts[1], text};
      }
    return boost::none;
  }

} // namespace rtctl
