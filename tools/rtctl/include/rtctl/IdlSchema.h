// The IDL text that defines a port's data type, as a recording stores it
// next to the data so that a reader needs nothing else to decode them.
#ifndef RTCTL_IDL_SCHEMA_H
#define RTCTL_IDL_SCHEMA_H

#include <boost/optional.hpp>
#include <string>

namespace rtctl
{

  struct IdlSchema
  {
    // The type's scoped name: "RTC::TimedLong".
    std::string name;
    // The IDL of the type and of all it is built from (the standard types'
    // module first), without preprocessor lines.
    std::string text;
  };

  // The schema of a dataport.data_type (a repository id such as
  // "IDL:RTC/TimedLong:1.0" or a short name), for the standard data types,
  // the extended and interface types and the image type; none for a type
  // this tool does not know.
  boost::optional<IdlSchema> idlSchemaOf(const std::string& dataType);

} // namespace rtctl

#endif // RTCTL_IDL_SCHEMA_H
