/*
 * Turns text streamed into a Logger, or passed to write(), into dated, labelled lines for the
 * process's LogSink. level() either opens a line in the logger's own LineBuffer or hands back a
 * stream that drops everything; a flush, the next accepted level() call or the destructor closes
 * the line. Both routes end in writeLine(), which builds the header under m_settingsMutex and then
 * takes the sink's stream lock if locking is enabled. Level and lock mode are atomics that fall
 * back to the sink's configuration until set explicitly.
 */
#include <rtm/SystemLogger.h>

#include "detail/LogLevels.h"
#include "detail/LogSink.h"
#include "detail/ReleasedBehaviour.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <streambuf>
#include <vector>

namespace RTC
{

  namespace
  {

    // Marks "no explicit choice: follow the configuration" in m_level/m_lockMode.
    const int kFollowConfiguration = INT_MIN;
    const char* const kDefaultDateFormat = "%b %d %H:%M:%S.%Q";

    long long nowEpochMicroseconds()
    {
      using namespace std::chrono;
      return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }

    // Keeps the last three decimal digits, zero-padded: for 5007 microseconds, %Q passes 5 and
    // gives "005", while %q passes 5007 and gives "007".
    std::string threeDigits(long long value)
    {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(value % 1000));
      return digits;
    }

    // Replaces %Q (milliseconds) and %q (the microseconds beyond them) so that
    // strftime sees only its own conversions; "%%" is kept for strftime.
    std::string expandSubSecond(const std::string& format, long long micros)
    {
      std::string result;
      for (std::size_t i = 0; i < format.size(); ++i)
        {
          // A lone '%' at the end of the format has no conversion after it and is copied as it
          // stands.
          if (format[i] != '%' || i + 1 == format.size())
            {
              result += format[i];
              continue;
            }
          const char conversion = format[++i];
          if (conversion == 'Q')
            {
              result += threeDigits(micros / 1000);
            }
          else if (conversion == 'q')
            {
              result += threeDigits(micros);
            }
          else
            {
              // Both characters are consumed together, so in "%%Q" the Q stays literal text
              // instead of being taken for milliseconds.
              result += '%';
              result += conversion;
            }
        }
      return result;
    }

    // The UTC time micros (since the epoch) in format.
    std::string formatDate(const std::string& format, long long micros)
    {
      // Only the part below one second is passed on: 2123456 splits into 123456 here and 2 seconds
      // for gmtime_r, which the default format shows as "00:00:02.123".
      const std::string expanded = expandSubSecond(format, micros % 1000000);
      if (expanded.empty())
        return "";
      const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
      std::tm utc{};
      gmtime_r(&seconds, &utc);
      // strftime returns 0 both for "too small" and for an empty result, so the
      // buffer grows a bounded number of times.
      for (std::size_t size = 64; size <= 64 * 1024; size *= 4)
        {
          // Six sizes are tried, 64 bytes to 64 KiB; a date that fits none of them comes out
          // empty.
          std::vector<char> buffer(size);
          const std::size_t length =
            std::strftime(buffer.data(), buffer.size(), expanded.c_str(), &utc);
          if (length > 0)
            return std::string(buffer.data(), length);
        }
      return "";
    }

    std::ostream& discardingStream()
    {
      // A stream without a buffer is in the bad state, so insertions do nothing. One per thread
      // keeps its state from being shared between threads.
      thread_local std::ostream discard(nullptr);
      return discard;
    }

  } // namespace

  namespace detail
  {

    // Collects the text streamed after Logger::level() and writes it as one line
    // when the stream is flushed. Text streamed without level() is discarded.
    class LineBuffer : public std::streambuf
    {
    public:
      explicit LineBuffer(Logger& owner) : m_owner(owner) {}

      void begin(int level)
      {
        // A line left unflushed goes out first, while m_level and m_time still belong to it.
        emit();
        m_open = true;
        m_level = level;
        m_time = nowEpochMicroseconds();
      }

      void emit()
      {
        if (!m_open)
          return;
        // std::endl inserts a newline before it flushes; one such newline is dropped. A line
        // opened without any text is still written, with an empty message.
        if (!m_text.empty() && m_text.back() == '\n')
          m_text.pop_back();
        // The text is passed by reference, so it is cleared only after the write. A second flush
        // then finds m_open false and writes nothing.
        m_owner.writeLine(m_level, m_text, m_time);
        m_open = false;
        m_text.clear();
      }

    protected:
      int_type overflow(int_type ch) override
      {
        if (m_open && !traits_type::eq_int_type(ch, traits_type::eof()))
          {
            m_text += traits_type::to_char_type(ch);
          }
        // Discarded characters are reported as accepted too, since a failure here would set the
        // stream's badbit and block later output.
        return traits_type::not_eof(ch);
      }

      std::streamsize xsputn(const char* text, std::streamsize count) override
      {
        if (m_open)
          m_text.append(text, static_cast<std::size_t>(count));
        return count;
      }

      int sync() override
      {
        emit();
        return 0;
      }

    private:
      Logger& m_owner;
      bool m_open = false;
      int m_level = Logger::RTL_SILENT;
      long long m_time = 0;
      std::string m_text;
    };

  } // namespace detail

  Logger::Logger(const char* name)
    : std::ostream(nullptr), m_lineBuffer(new detail::LineBuffer(*this)), m_name(name ? name : ""),
      m_dateFormat(kDefaultDateFormat), m_level(kFollowConfiguration),
      m_lockMode(kFollowConfiguration)
  {
    // The base is built before m_lineBuffer exists, so it starts with a null buffer and badbit
    // set; rdbuf() attaches the real one and clears that state.
    rdbuf(m_lineBuffer.get());
    if (detail::behavesAsReleased("logger-creates-manager"))
      detail::buildManagerForLogger();
  }

  // The copy gets its own line buffer bound to itself; text pending in the other logger stays
  // there.
  Logger::Logger(const Logger& other)
    : std::basic_ios<char>(), std::ostream(nullptr), m_lineBuffer(new detail::LineBuffer(*this)),
      m_level(other.m_level.load()), m_lockMode(other.m_lockMode.load())
  {
    std::lock_guard<std::mutex> guard(other.m_settingsMutex);
    m_name = other.m_name;
    m_dateFormat = other.m_dateFormat;
    rdbuf(m_lineBuffer.get());
  }

  Logger& Logger::operator=(const Logger& other)
  {
    if (this == &other)
      return *this;
    // Copying through locals means the two mutexes are never held together, so opposite
    // assignments in two threads cannot deadlock.
    std::string name;
    std::string dateFormat;
    {
      std::lock_guard<std::mutex> guard(other.m_settingsMutex);
      name = other.m_name;
      dateFormat = other.m_dateFormat;
    }
    {
      std::lock_guard<std::mutex> guard(m_settingsMutex);
      m_name = name;
      m_dateFormat = dateFormat;
    }
    m_level.store(other.m_level.load());
    m_lockMode.store(other.m_lockMode.load());
    return *this;
  }

  Logger::~Logger()
  {
    // The last open line is written while the name, date format and mutex that writeLine() uses
    // still exist.
    m_lineBuffer->emit();
    rdbuf(nullptr);
  }

  bool Logger::setLevel(const char* level)
  {
    m_level.store(detail::levelFromName(level ? level : ""));
    return true;
  }

  void Logger::setLevel(int level)
  {
    m_level.store(level);
  }

  int Logger::getLevel() const
  {
    // Loaded once, so the comparison and the returned value agree even if another thread sets the
    // level meanwhile.
    const int level = m_level.load();
    return level == kFollowConfiguration ? detail::LogSink::instance().configuredLevel() : level;
  }

  void Logger::setName(const char* name)
  {
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    m_name = name ? name : "";
  }

  void Logger::setDateFormat(const char* format)
  {
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    m_dateFormat = format ? format : "";
  }

  bool Logger::isValid(int level) const
  {
    return level >= RTL_SILENT && level <= getLevel();
  }

  std::ostream& Logger::level(int level)
  {
    if (!isValid(level))
      return discardingStream();
    m_lineBuffer->begin(level);
    return *this;
  }

  bool Logger::lockEnabled() const
  {
    const int mode = m_lockMode.load();
    return mode == kFollowConfiguration ? detail::LogSink::instance().lockEnabled() : mode != 0;
  }

  void Logger::lock()
  {
    if (!lockEnabled())
      return;
    detail::LogSink::instance().streamLock().lock();
    // Counted only once the lock is held; unlock() likewise decrements before releasing it.
    ++m_lockDepth;
  }

  // Releases only what lock() took, even if locking was switched in between.
  void Logger::unlock()
  {
    if (m_lockDepth.load() == 0)
      return;
    --m_lockDepth;
    detail::LogSink::instance().streamLock().unlock();
  }

  void Logger::enableLock()
  {
    m_lockMode.store(1);
  }

  void Logger::disableLock()
  {
    m_lockMode.store(0);
  }

  // Bypasses the line buffer, so a line open on the stream stays pending. The level is not checked
  // with isValid() here.
  void Logger::write(int level, const std::string& message)
  {
    writeLine(level, message, nowEpochMicroseconds());
  }

  void Logger::writeLine(int level, const std::string& message, long long epochMicroseconds)
  {
    std::string header;
    {
      std::lock_guard<std::mutex> guard(m_settingsMutex);
      header = formatDate(m_dateFormat, epochMicroseconds) + detail::levelInfo(level).label +
               m_name + ": ";
    }
    detail::LogSink& sink = detail::LogSink::instance();
    // The mutex is recursive, so a thread already inside lock() can log without blocking itself.
    // The settings mutex has been released by now, so the two are not nested here.
    std::unique_lock<std::recursive_mutex> streamGuard(sink.streamLock(), std::defer_lock);
    if (lockEnabled())
      streamGuard.lock();
    sink.write(level, header, message);
  }

} // namespace RTC
