// The verbs of recordings: record ports into an MCAP file, show what a file
// holds, print its data.
#ifndef RTCTL_DETAIL_RECORD_VERBS_H
#define RTCTL_DETAIL_RECORD_VERBS_H

#include <ostream>
#include <string>

#include "detail/Session.h"
#include "rtctl/CommandLine.h"

namespace rtctl
{
  namespace detail
  {

    // "record": every datum of the ports into one file, until --duration,
    // --count or Ctrl-C; "record --recover FILE" completes a file cut short.
    void recordVerb(const Invocation& invocation, Session& session, std::ostream& out);
    // "play": the data of a recording into InPorts, keeping the recorded
    // timing scaled by --rate.
    void playVerb(const Invocation& invocation, Session& session, std::ostream& out);
    // "info": channels, types, counts, time range, rate, size and compression.
    void infoVerb(const Invocation& invocation, Session& session, std::ostream& out);

    // Whether an operand of "echo" names a recording rather than a port: a
    // file whose name ends in ".mcap".
    bool namesRecording(const std::string& operand);
    // "echo FILE": each datum of the file as "echo" prints a port's.
    void echoRecording(const Invocation& invocation, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_RECORD_VERBS_H
