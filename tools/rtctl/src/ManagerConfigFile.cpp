#include "rtctl/ManagerConfigFile.h"

#include <fstream>

namespace rtctl
{
  namespace
  {

    constexpr const char* nameServersKey = "corba.nameservers";

    // Dropping '\r' lets files with CRLF line ends work, as getline removes only the '\n'.
    std::string trimmed(const std::string& text)
    {
      const std::size_t first = text.find_first_not_of(" \t\r");
      if (first == std::string::npos)
        return {};
      return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    }

  } // namespace

  tools::Result<boost::optional<std::string>> takeConfigFileOption(std::vector<std::string>& args)
  {
    using R = tools::Result<boost::optional<std::string>>;
    if (args.empty() || args[0] != "-f")
      return R::success(boost::none);
    if (args.size() < 2)
      return R::failure("option '-f' needs a configuration file (see 'rtctl --help')");
    const std::string file = args[1];
    // The arguments change only on success: "-f a.conf list" leaves "list" as args[0].
    args.erase(args.begin(), args.begin() + 2);
    return R::success(file);
  }

  tools::Result<boost::optional<NameServerAddress>> configuredNameServer(const std::string& file)
  {
    using R = tools::Result<boost::optional<NameServerAddress>>;
    std::ifstream in(file);
    if (!in)
      return R::failure("cannot read configuration file '" + file + "'");
    boost::optional<std::string> value;
    for (std::string line; std::getline(in, line);)
      {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#' || text[0] == '!')
          continue;
        // Only the first ':' or '=' splits the line, so "corba.nameservers: host:2809" keeps
        // "host:2809" whole as its value.
        const std::size_t separator = text.find_first_of(":=");
        if (separator == std::string::npos || trimmed(text.substr(0, separator)) != nameServersKey)
          continue;
        value = trimmed(text.substr(separator + 1)); // the last setting counts
      }
    if (!value)
      return R::success(boost::none);
    // Of a comma-separated list only the first entry is used: "a:2809, b" gives "a:2809". Without
    // a comma, find returns npos and substr takes the whole value.
    const std::string first = trimmed(value->substr(0, value->find(',')));
    if (first.empty())
      return R::success(boost::none);
    const tools::Result<NameServerAddress> address = parseNameServerAddress(first);
    if (!address.ok())
      return R::failure(file + ": " + nameServersKey + " '" + first + "': " + address.error());
    return R::success(address.value());
  }

} // namespace rtctl
