#include "detail/LogSink.h"
#include "detail/ReleasedBehaviour.h"

#include "detail/LogLevels.h"
#include "detail/LogSettings.h"
#include "detail/ManagerConfiguration.h"

#include <coil/stringutil.h>
#include <rtm/SystemLogger.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <utility>

namespace RTC
{
  namespace detail
  {

    namespace
    {

      const char* const kEnableKey = "logger.enable";
      const char* const kFileNameKey = "logger.file_name";
      const char* const kLogLevelKey = "logger.log_level";
      const char* const kStreamLockKey = "logger.stream_lock";
      const char* const kDateFormatKey = "logger.date_format";

      bool isStandardOutputName(const std::string& name)
      {
        return name == "STDOUT" || name == "stdout";
      }

      void appendHex(std::string& out, const char* prefix, unsigned value, int digits)
      {
        static const char hex[] = "0123456789abcdef";
        out += prefix;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
          out += hex[(value >> shift) & 0xfu];
      }

      // Every log line is one line of plain text whatever it quotes: C0
      // controls and DEL, and the C1 controls as UTF-8 encodes them, are
      // written as escapes.
      std::string escapeControls(const std::string& text)
      {
        std::string out;
        out.reserve(text.size());
        for (std::string::size_type i = 0; i < text.size(); ++i)
          {
            const auto c = static_cast<unsigned char>(text[i]);
            const auto after = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
            if (c == '\n')
              out += "\\n";
            else if (c == '\r')
              out += "\\r";
            else if (c == '\t')
              out += "\\t";
            else if (c < 0x20 || c == 0x7f)
              appendHex(out, "\\x", c, 2);
            else if (c == 0xc2 && after >= 0x80 && after <= 0x9f)
              {
                appendHex(out, "\\u", after, 4);
                ++i;
              }
            else
              out += static_cast<char>(c);
          }
        return out;
      }

      // A name that cannot be opened is reported on stderr and skipped, so the result may be
      // shorter than the list, or empty. For "stdout,a.log" it holds stdout, not owned, then
      // a.log, owned.
      std::vector<LogOutput> openOutputs(const std::string& fileNames)
      {
        std::vector<LogOutput> outputs;
        for (const std::string& name : coil::split(fileNames, ",", true))
          {
            if (isStandardOutputName(name))
              {
                outputs.push_back({stdout, false, isatty(STDOUT_FILENO) == 1});
                continue;
              }
            // Append mode keeps the records of earlier runs; "e" closes the descriptor on exec, so
            // programs this process starts do not inherit it.
            std::FILE* file = std::fopen(name.c_str(), "ae");
            if (file == nullptr)
              {
                std::cerr << "Error: cannot open logfile: " << name << std::endl;
                continue;
              }
            outputs.push_back({file, true, isatty(fileno(file)) == 1});
          }
        return outputs;
      }

    } // namespace

    LogSink& LogSink::instance()
    {
      static LogSink* const sink = new LogSink; // never destroyed, see header
      return *sink;
    }

    // Takes over the new list and closes the owned files of the old one. Stdout is only flushed,
    // because the rest of the process still prints to it.
    void LogSink::replaceOutputs(std::vector<LogOutput> outputs)
    {
      std::lock_guard<std::mutex> guard(m_outputMutex);
      for (const LogOutput& output : m_outputs)
        {
          if (output.ownsFile)
            {
              std::fclose(output.file);
            }
          else
            {
              std::fflush(output.file);
            }
        }
      m_outputs = std::move(outputs);
      m_writesToStdout = std::any_of(m_outputs.begin(), m_outputs.end(),
                                     [](const LogOutput& output) { return output.file == stdout; });
    }

    void LogSink::write(int level, const std::string& header, const std::string& message)
    {
      const LevelInfo& info = levelInfo(level);
      const std::string safeHeader = escapeControls(header);
      const std::string safeMessage = escapeControls(message);
      const std::string plain = safeHeader + safeMessage + "\n";
      const std::string coloured =
        std::string(kColourReset) + info.colour + safeHeader + kColourReset + safeMessage + "\n";
      const bool colourEverywhere = behavesAsReleased("coloured-log-files");
      std::lock_guard<std::mutex> guard(m_outputMutex);
      for (const LogOutput& output : m_outputs)
        {
          const std::string& line = output.colour || colourEverywhere ? coloured : plain;
          std::fwrite(line.data(), 1, line.size(), output.file);
          std::fflush(output.file);
        }
      // An error must be seen by whoever started the process, not only by a
      // reader of the log file.
      if (level >= Logger::RTL_FATAL && level <= Logger::RTL_ERROR && !m_writesToStdout)
        {
          std::fwrite(plain.data(), 1, plain.size(), stderr);
          std::fflush(stderr);
        }
    }

    void configureLogging(const coil::Properties& config)
    {
      LogSink& sink = LogSink::instance();
      const bool enabled = coil::toBool(config.getProperty(kEnableKey), "YES", "NO", true);
      sink.replaceOutputs(enabled ? openOutputs(config.getProperty(kFileNameKey))
                                  : std::vector<LogOutput>());
      const std::string& dateFormat = config.getProperty(kDateFormatKey);
      if (!dateFormat.empty())
        managerLogger().setDateFormat(dateFormat.c_str());
      sink.setLockEnabled(
        coil::toBool(config.getProperty(kStreamLockKey), "enable", "disable", false));
      const std::string& levelName = config.getProperty(kLogLevelKey);
      const bool knownLevel = isLevelName(levelName);
      const std::string usedLevel =
        knownLevel ? levelName : managerDefaults().getProperty(kLogLevelKey);
      // Disabled logging is silent whatever level is named. An unknown name such as "LOUD" gives
      // the level from managerDefaults().
      sink.setConfiguredLevel(enabled ? levelFromName(usedLevel)
                                      : static_cast<int>(Logger::RTL_SILENT));
      // Comes last so that the warning goes to the outputs, and with the date format and level,
      // set above.
      if (enabled && !knownLevel)
        {
          Logger& rtclog = managerLogger();
          RTC_WARN_STR(kLogLevelKey << " \"" << levelName
                                    << "\" is not a level (SILENT, FATAL, ERROR, WARN, "
                                       "INFO, DEBUG, TRACE, VERBOSE, PARANOID); using "
                                    << usedLevel);
        }
    }

    // Reverses the order of configureLogging: the level goes silent before the outputs are
    // dropped.
    void closeLogging()
    {
      LogSink& sink = LogSink::instance();
      sink.setConfiguredLevel(Logger::RTL_SILENT);
      sink.setLockEnabled(false);
      sink.replaceOutputs({});
    }

    // Manager::Impl takes this reference in its constructor, before configureLogging runs, and
    // keeps it, so the logger must stay the same object throughout.
    Logger& managerLogger()
    {
      static Logger* const logger = new Logger("manager"); // outlives statics
      return *logger;
    }

  } // namespace detail
} // namespace RTC
