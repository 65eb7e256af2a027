// The manager's hooks into the process-wide log outputs.
#ifndef RTM_DETAIL_LOGSETTINGS_H
#define RTM_DETAIL_LOGSETTINGS_H

#include <coil/Properties.h>

namespace RTC
{
  class Logger;

  namespace detail
  {

    // Applies the manager's configuration to every logger of the process, those
    // constructed earlier included. Keys:
    //   logger.enable       yes/no (coil::toBool, default yes); "no" attaches no
    //                       output and makes loggers without an explicit level
    //                       accept nothing
    //   logger.file_name    comma list, already expanded; "STDOUT"/"stdout" is
    //                       standard output, any other name a file opened for
    //                       appending ("Error: cannot open logfile: <name>" on
    //                       standard error when that fails)
    //   logger.log_level    level name followed by loggers without an explicit
    //                       level; an unknown name gives the default INFO and a
    //                       WARN naming it
    //   logger.stream_lock  locking on only when the value contains "enable"
    //   logger.date_format  date format of managerLogger() (when not empty)
    // A second call replaces the outputs of the first (its files are closed).
    void configureLogging(const coil::Properties& config);

    // Detaches and closes every output; loggers go back to the unconfigured
    // state (nothing written, nothing accepted without an explicit level).
    void closeLogging();

    // The manager's own logger, named "manager"; its date format comes from
    // logger.date_format, its level from logger.log_level.
    Logger& managerLogger();

  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_LOGSETTINGS_H
