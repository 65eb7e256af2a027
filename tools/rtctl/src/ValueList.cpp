#include "rtctl/ValueList.h"

#include <algorithm>
#include <cctype>

namespace rtctl
{

  std::string lowerTrimmed(const std::string& text)
  {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
      return {};
    const std::size_t end = text.find_last_not_of(" \t");
    std::string result = text.substr(begin, end - begin + 1);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
  }

  std::vector<std::string> listItems(const std::string& list)
  {
    std::vector<std::string> items;
    std::size_t begin = 0;
    for (;;)
      {
        const std::size_t comma = list.find(',', begin);
        items.push_back(
          lowerTrimmed(list.substr(begin, comma == std::string::npos ? comma : comma - begin)));
        if (comma == std::string::npos)
          return items;
        begin = comma + 1;
      }
  }

} // namespace rtctl
