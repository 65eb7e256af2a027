// The process-wide log outputs shared by every RTC::Logger.
#ifndef RTM_DETAIL_LOGSINK_H
#define RTM_DETAIL_LOGSINK_H

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {

    struct LogOutput
    {
      std::FILE* file;
      bool ownsFile; // closed when the outputs are replaced
      bool colour;   // the output is a terminal
    };

    // Lock order: the stream lock (recursive, taken by loggers with locking
    // enabled, may span several lines) before m_outputMutex (one line at a time).
    class LogSink
    {
    public:
      // Lives until the process ends: loggers with static storage duration may
      // write while other statics are being destroyed.
      static LogSink& instance();

      // Installs outputs, closing the files of the previous ones.
      void replaceOutputs(std::vector<LogOutput> outputs);

      // Writes one line, in one piece, to every output and flushes it; a FATAL
      // or ERROR line also to standard error unless an output is standard
      // output. header is date, label, name and ": "; the newline is added here.
      // Control characters of both (newlines, ESC ...) are written escaped
      // ("\n", "\x1b"), so text from outside cannot forge lines or drive a
      // terminal.
      void write(int level, const std::string& header, const std::string& message);

      int configuredLevel() const { return m_level.load(); }
      void setConfiguredLevel(int level) { m_level.store(level); }
      bool lockEnabled() const { return m_lockEnabled.load(); }
      void setLockEnabled(bool enabled) { m_lockEnabled.store(enabled); }
      std::recursive_mutex& streamLock() { return m_streamLock; }

    private:
      LogSink() = default;

      std::atomic<int> m_level{0};
      std::atomic<bool> m_lockEnabled{false};
      std::recursive_mutex m_streamLock;
      std::mutex m_outputMutex; // guards m_outputs and the writes to them
      std::vector<LogOutput> m_outputs;
      bool m_writesToStdout = false; // an output is standard output; guarded as m_outputs
    };

  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_LOGSINK_H
