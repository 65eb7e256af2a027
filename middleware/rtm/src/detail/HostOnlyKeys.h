// The configuration keys that only the host's own configuration (rtc.conf,
// the command line) may set: those that name programs, files, folders,
// addresses or code. A remote caller of set_configuration, or of
// create_component with options, could otherwise make the host run, load,
// read or write what it chose.
#ifndef RTM_DETAIL_HOSTONLYKEYS_H
#define RTM_DETAIL_HOSTONLYKEYS_H

#include <string>

namespace RTC
{
  namespace detail
  {
    enum class KeySource
    {
      Configuration,  // set_configuration
      CreationOption, // the "?key=value&..." options of create_component
    };

    // What the key (or a node above it: "corba" covers "corba.endpoints")
    // controls when it is host-only for that source, else null. Escaped
    // dots ("corba\.args") count as dots.
    const char* hostOnlyKey(const std::string& key, KeySource source);

    // Whether the value names an environment variable ("${NAME}" or
    // "$(NAME)"): name formats expand them, so a value from outside could
    // carry the host's environment into the names it publishes.
    bool namesEnvironmentVariable(const std::string& value);
  } // namespace detail
} // namespace RTC

#endif
