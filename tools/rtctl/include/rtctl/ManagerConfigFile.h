#ifndef RTCTL_MANAGERCONFIGFILE_H
#define RTCTL_MANAGERCONFIGFILE_H

#include <boost/optional.hpp>
#include <string>
#include <vector>

#include "rtctl/Path.h"
#include "tools/Result.h"

namespace rtctl
{

  // The manager configuration file the components read, in the working
  // folder; rtctl reads its naming service from it as they do.
  constexpr const char* managerConfigFile = "rtc.conf";

  // Removes a leading "-f FILE" (the manager's option for another
  // configuration file) from args and returns FILE; empty when there is none.
  // A "-f" without a file is a usage failure.
  tools::Result<boost::optional<std::string>> takeConfigFileOption(std::vector<std::string>& args);

  // The first naming service of "corba.nameservers" in a configuration file
  // ("key: value" or "key = value" lines, '#' and '!' start comments); empty
  // when the file does not set it. A file that cannot be read, or a value that
  // is no host[:port], is a failure naming the file.
  tools::Result<boost::optional<NameServerAddress>> configuredNameServer(const std::string& file);

} // namespace rtctl

#endif // RTCTL_MANAGERCONFIGFILE_H
