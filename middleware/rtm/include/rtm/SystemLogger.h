// Named, level-filtered loggers writing to the process-wide log outputs.
#ifndef RTM_SYSTEMLOGGER_H
#define RTM_SYSTEMLOGGER_H

#include <coil/stringutil.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace RTC
{

  namespace detail
  {
    class LineBuffer;
  }

  // A logger has a name, a level and a date format; every logger of the process
  // writes to the same outputs, which the manager configures (logger.enable,
  // logger.file_name, logger.log_level, logger.stream_lock). Until then there
  // are no outputs and a logger that was not given a level explicitly accepts
  // nothing, so nothing is formatted either.
  //
  // A logger never refers to the manager: one constructed before the manager
  // (for example at namespace scope) follows the configured level and outputs
  // as soon as they are configured. An explicit setLevel() pins the logger's
  // level; otherwise it always follows the configured one. The same holds for
  // enableLock()/disableLock() versus logger.stream_lock.
  //
  // One line: date (UTC, in the logger's date format), level label, name, ": ",
  // message, newline; flushed per line. On a terminal the line starts with the
  // level's colour escape and the message is preceded by a reset escape; files
  // get no escape sequences. A line is written to the outputs in one piece, so
  // lines of different threads never interleave, whether or not stream locking
  // is enabled.
  //
  // The macros below use an object named `rtclog` in scope. A class whose
  // logger has another name opens the function with a local alias
  //     RTC::Logger& rtclog = m_logger;
  // The general forms take the level:
  //     RTC_LOG(RTC::Logger::RTL_TRACE, ("rate %f", rate));
  //     RTC_LOG_STR(RTC::Logger::RTL_INFO, "name: " << name);
  // Each macro expands to a bare if statement, so an if/else whose branch is
  // one of them needs braces.
  // The macros are safe to use on one logger from several threads at once.
  class Logger : public std::ostream
  {
  public:
    enum
    {
      RTL_SILENT,
      RTL_FATAL,
      RTL_ERROR,
      RTL_WARN,
      RTL_INFO,
      RTL_DEBUG,
      RTL_TRACE,
      RTL_VERBOSE,
      RTL_PARANOID
    };

    explicit Logger(const char* name = "");
    // Copies name, date format and the explicit level/lock choices.
    Logger(const Logger& other);
    Logger& operator=(const Logger& other);
    ~Logger() override;

    // By name ("SILENT" … "PARANOID", case-sensitive); an unknown name gives
    // SILENT. Returns true.
    bool setLevel(const char* level);
    void setLevel(int level);
    // The effective level: the explicit one, else the configured one.
    int getLevel() const;
    void setName(const char* name);
    // strftime format; "%Q" adds the milliseconds (3 digits), "%q" the
    // microseconds beyond them (3 digits). Default "%b %d %H:%M:%S.%Q".
    void setDateFormat(const char* format);

    // RTL_SILENT <= level <= getLevel().
    bool isValid(int level) const;

    // For hand-written output: when the level is accepted, starts a line
    // (header) and returns this stream; the line is written when the stream is
    // flushed (std::endl). Otherwise returns a stream that discards everything.
    // One logger's stream must not be used by two threads at once; guard such
    // use with lock()/unlock() (with locking enabled) or use the macros.
    std::ostream& level(int level);

    // The process-wide stream lock (recursive), taken only while locking is
    // enabled for this logger; it keeps several lines of one writer together.
    void lock();
    void unlock();
    void enableLock();
    void disableLock();

    // Writes one complete line at the given level (no level test, no
    // formatting of message). Used by the macros.
    void write(int level, const std::string& message);

  private:
    friend class detail::LineBuffer;
    bool lockEnabled() const;
    void writeLine(int level, const std::string& message, long long epochMicroseconds);

    std::unique_ptr<detail::LineBuffer> m_lineBuffer;
    mutable std::mutex m_settingsMutex; // guards m_name and m_dateFormat
    std::string m_name;
    std::string m_dateFormat;
    std::atomic<int> m_level;        // explicit level, or a "follow" marker
    std::atomic<int> m_lockMode;     // explicit lock choice, or a "follow" marker
    std::atomic<int> m_lockDepth{0}; // lock() calls not yet undone by unlock()
  };

} // namespace RTC

// The logging macros of the middleware. Every one logs to the object named
// rtclog in scope (a component's own logger, or a local reference named
// rtclog to another one) and expands to a bare if statement.
//
// Formatting form: fmt is a parenthesised printf argument list, formatted
// with coil::sprintf only when the level is accepted.
#define RTC_LOG(LV, fmt)                                                                           \
  if (rtclog.isValid(LV))                                                                          \
    {                                                                                              \
      rtclog.write((LV), ::coil::sprintf fmt);                                                     \
    }

// Streaming form: x is streamed with << (any streamable value, or a chain
// such as "a: " << a); nothing is interpreted as a format, so it is the form
// for text that comes from outside.
#define RTC_LOG_STR(LV, x)                                                                         \
  if (rtclog.isValid(LV))                                                                          \
    {                                                                                              \
      std::ostringstream rtc_log_text_;                                                            \
      rtc_log_text_ << x;                                                                          \
      rtclog.write((LV), rtc_log_text_.str());                                                     \
    }

#define RTC_FATAL(fmt) RTC_LOG(::RTC::Logger::RTL_FATAL, fmt)
#define RTC_ERROR(fmt) RTC_LOG(::RTC::Logger::RTL_ERROR, fmt)
#define RTC_WARN(fmt) RTC_LOG(::RTC::Logger::RTL_WARN, fmt)
#define RTC_INFO(fmt) RTC_LOG(::RTC::Logger::RTL_INFO, fmt)
#define RTC_DEBUG(fmt) RTC_LOG(::RTC::Logger::RTL_DEBUG, fmt)
#define RTC_TRACE(fmt) RTC_LOG(::RTC::Logger::RTL_TRACE, fmt)
#define RTC_VERBOSE(fmt) RTC_LOG(::RTC::Logger::RTL_VERBOSE, fmt)
#define RTC_PARANOID(fmt) RTC_LOG(::RTC::Logger::RTL_PARANOID, fmt)

#define RTC_FATAL_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_FATAL, x)
#define RTC_ERROR_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_ERROR, x)
#define RTC_WARN_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_WARN, x)
#define RTC_INFO_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_INFO, x)
#define RTC_DEBUG_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_DEBUG, x)
#define RTC_TRACE_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_TRACE, x)
#define RTC_VERBOSE_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_VERBOSE, x)
#define RTC_PARANOID_STR(x) RTC_LOG_STR(::RTC::Logger::RTL_PARANOID, x)

#endif // RTM_SYSTEMLOGGER_H
