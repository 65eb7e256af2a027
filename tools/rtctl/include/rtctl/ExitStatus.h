// The exit statuses of rtctl, which scripts that run it test.
#ifndef RTCTL_EXITSTATUS_H
#define RTCTL_EXITSTATUS_H

namespace rtctl
{

  constexpr int exitSuccess = 0;
  constexpr int exitFailure = 1;       // a remote call, a lookup or a request failed
  constexpr int exitUsage = 2;         // the command line is wrong
  constexpr int exitInterrupted = 130; // Ctrl-C ended a verb that waits

} // namespace rtctl

#endif // RTCTL_EXITSTATUS_H
