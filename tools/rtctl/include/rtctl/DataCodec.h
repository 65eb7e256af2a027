#ifndef RTCTL_DATACODEC_H
#define RTCTL_DATACODEC_H

#include <cstddef>
#include <boost/optional.hpp>
#include <string>
#include <vector>

#include "tools/Result.h"

namespace rtctl
{

  // A datum's time stamp, RTC::Time.
  struct Stamp
  {
    unsigned long sec = 0;
    unsigned long nsec = 0;
  };

  // The time stamp every standard data type and the image type carry as their
  // first member: the first 8 octets of the CDR data, in the connection's
  // byte order (little-endian unless negotiated otherwise). Empty when the
  // data is shorter.
  boost::optional<Stamp> leadingStamp(const std::vector<unsigned char>& cdr,
                                      bool littleEndian = true);

  // "1700000000.000000123"
  std::string stampText(const Stamp& stamp);

  // The short name ("TimedLong", "Timed_cvMat") of a port's dataport.data_type,
  // a repository id ("IDL:RTC/TimedLong:1.0") or a short name; empty for
  // a type this tool cannot print.
  std::string printableTypeName(const std::string& dataType);

  // One line for a datum of that type: its stamp, then the value (a sequence
  // as "[a, b]"); for the image type its header: size, OpenCV type, transport,
  // segment and object or the inline byte count. A failure names what
  // could not be decoded.
  tools::Result<std::string> formatDatum(const std::string& dataType,
                                         const std::vector<unsigned char>& cdr,
                                         bool littleEndian = true);

  // The little-endian CDR octets of a datum of a standard type with that
  // stamp and the value read from text (a sequence as items separated by
  // commas). A failure names the bad value or the type.
  tools::Result<std::vector<unsigned char>>
  encodeDatum(const std::string& dataType, const std::string& valueText, const Stamp& stamp);

  // The short names encodeDatum accepts, separated by ", ".
  std::string injectableTypeNames();

} // namespace rtctl

#endif // RTCTL_DATACODEC_H
