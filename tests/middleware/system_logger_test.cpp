// Logger level filtering, line format, outputs and configuration.
#include <rtm/SystemLogger.h>

#include "detail/LogSettings.h"
#include "support/TempDir.h"

#include <coil/Properties.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

  // Constructed during static initialisation, long before any configuration.
  RTC::Logger g_earlyLogger("early");

  // A file that cannot be opened gives an empty vector, the same as an empty file; tests that
  // expect no output rely on that.
  std::vector<std::string> readLines(const std::string& path)
  {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Keeps line ends and control characters as they are, for checks on the raw content.
  std::string readAll(const std::string& path)
  {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Routes the process-wide log output to a file of a fresh folder.
  class LoggerTest : public ::testing::Test
  {
  protected:
    // The log output belongs to the process and not to the fixture, so it is closed here, before
    // m_dir is destroyed and before the next test configures its own.
    void TearDown() override { RTC::detail::closeLogging(); }

    // An empty fileNames selects logFile(); other text goes into the property unchanged, so it can
    // be a comma-separated list or name the standard output. A test may call this repeatedly to
    // reconfigure.
    void configure(const std::string& level, const std::string& fileNames = "",
                   const std::string& enable = "YES")
    {
      coil::Properties config;
      config.setProperty("logger.enable", enable);
      config.setProperty("logger.file_name", fileNames.empty() ? logFile() : fileNames);
      config.setProperty("logger.log_level", level);
      RTC::detail::configureLogging(config);
    }

    std::string logFile() const { return m_dir.file("log.txt"); }
    // Reads the file anew on each call and mostly while the log is still open, so the tests also
    // depend on a line being in the file when the write returns.
    std::vector<std::string> lines() const { return readLines(logFile()); }

    TempDir m_dir{"logger"};
  };

  // The message after the header "<date> <LABEL> <name>: ".
  std::string messageOf(const std::string& line)
  {
    // The inner find gives the separator after the label, the outer one that after the name: "Jan
    // 05 10:20:30.123 INFO: lv: 4" gives "4". The colons of the time do not count, as no space
    // follows them. A line without separators comes back whole, and a name containing ": " would
    // be cut too early.
    const std::size_t end = line.find(": ", line.find(": ") + 2);
    return end == std::string::npos ? line : line.substr(end + 2);
  }

  // Logs one message per level for each configured level and compares the numbers that reached the
  // file.
  TEST_F(LoggerTest, AcceptsExactlyTheLevelsUpToTheConfiguredOne)
  {
    // Indexed by the level's numeric value, so the order must follow the RTL_ constants.
    const char* const names[] = {"SILENT", "FATAL", "ERROR",   "WARN",    "INFO",
                                 "DEBUG",  "TRACE", "VERBOSE", "PARANOID"};
    for (int configured = RTC::Logger::RTL_SILENT; configured <= RTC::Logger::RTL_PARANOID;
         ++configured)
      {
        // Files are appended to, so the lines of the previous round have to go. Closing comes
        // first, because an output still open would keep writing to the removed file.
        RTC::detail::closeLogging();
        std::remove(logFile().c_str());
        configure(names[configured]);
        RTC::Logger rtclog("lv");
        RTC_FATAL(("%d", 1));
        RTC_ERROR(("%d", 2));
        RTC_WARN(("%d", 3));
        RTC_INFO(("%d", 4));
        RTC_DEBUG(("%d", 5));
        RTC_TRACE(("%d", 6));
        RTC_VERBOSE(("%d", 7));
        RTC_PARANOID(("%d", 8));
        std::vector<std::string> expected;
        // Each macro above logs its own level number, so with WARN configured, level 3, the file
        // must hold "1", "2" and "3".
        for (int level = 1; level <= configured; ++level)
          {
            expected.push_back(std::to_string(level));
          }
        std::vector<std::string> written;
        for (const std::string& line : lines())
          written.push_back(messageOf(line));
        EXPECT_EQ(written, expected) << "configured " << names[configured];
        EXPECT_EQ(rtclog.getLevel(), configured);
      }
  }

  // A logger told an unknown name stays silent; an unknown logger.log_level
  // gives the default INFO (with a WARN), so a typo does not hide the log.
  TEST_F(LoggerTest, LevelNamesAreCaseSensitiveAndUnknownNamesSilenceALoggerOnly)
  {
    // level is what setLevel gives one logger for the name; configured is what a logger without a
    // level of its own gets when the same name is the logger.log_level.
    const struct
    {
      const char* name;
      int level;
      int configured;
    } cases[] = {
      {"DEBUG", RTC::Logger::RTL_DEBUG, RTC::Logger::RTL_DEBUG},
      {"debug", RTC::Logger::RTL_SILENT, RTC::Logger::RTL_INFO},
      {"WARN", RTC::Logger::RTL_WARN, RTC::Logger::RTL_WARN},
      {"WARNING", RTC::Logger::RTL_SILENT, RTC::Logger::RTL_INFO},
      {"", RTC::Logger::RTL_SILENT, RTC::Logger::RTL_INFO},
      {"PARANOID", RTC::Logger::RTL_PARANOID, RTC::Logger::RTL_PARANOID},
    };
    for (const auto& c : cases)
      {
        RTC::Logger logger("n");
        // The result is true for unknown names too, so it does not tell whether the name was
        // recognised; the level does.
        EXPECT_TRUE(logger.setLevel(c.name));
        EXPECT_EQ(logger.getLevel(), c.level) << c.name;
        configure(c.name);
        EXPECT_EQ(RTC::Logger("follower").getLevel(), c.configured) << c.name;
      }
  }

  // Whoever started a host sees its errors without opening the log file; a
  // log that goes to standard output shows them there already.
  TEST_F(LoggerTest, ErrorLinesAlsoGoToStandardErrorUnlessTheLogIsOnStandardOutput)
  {
    // errorsOnStderr is the expectation for FATAL and ERROR alike; the warning must stay off
    // standard error in both cases.
    const struct
    {
      const char* name;
      bool toStdout;
      bool errorsOnStderr;
    } cases[] = {{"log file", false, true}, {"standard output", true, false}};
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.name);
        configure("INFO", c.toStdout ? "STDOUT" : "");
        RTC::Logger rtclog("comp");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        rtclog.write(RTC::Logger::RTL_FATAL, "fatal text");
        rtclog.write(RTC::Logger::RTL_ERROR, "error text");
        rtclog.write(RTC::Logger::RTL_WARN, "warning text");
        // Both captures have to end in every round, since GoogleTest permits one capturer per
        // stream at a time.
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.errorsOnStderr, err.find(" FATAL: comp: fatal text\n") != std::string::npos)
          << err;
        EXPECT_EQ(c.errorsOnStderr, err.find(" ERROR: comp: error text\n") != std::string::npos)
          << err;
        EXPECT_EQ(std::string::npos, err.find("warning text")) << err;
      }
    // The three lines come from the first round; the round on standard output adds none to the
    // file.
    EXPECT_EQ(3u, lines().size()) << "the file keeps every line";
  }

  // Writes through write() with a level instead of the macros. The label is not always the
  // configuration name: WARN is printed as WARNING.
  TEST_F(LoggerTest, LineHasDateLabelNameAndMessageWithoutEscapesInFiles)
  {
    configure("PARANOID");
    const struct
    {
      int level;
      const char* label;
    } cases[] = {
      {RTC::Logger::RTL_FATAL, "FATAL"},     {RTC::Logger::RTL_ERROR, "ERROR"},
      {RTC::Logger::RTL_WARN, "WARNING"},    {RTC::Logger::RTL_INFO, "INFO"},
      {RTC::Logger::RTL_DEBUG, "DEBUG"},     {RTC::Logger::RTL_TRACE, "TRACE"},
      {RTC::Logger::RTL_VERBOSE, "VERBOSE"}, {RTC::Logger::RTL_PARANOID, "PARANOID"},
    };
    RTC::Logger rtclog("comp");
    for (const auto& c : cases)
      rtclog.write(c.level, "text here");
    const std::vector<std::string> written = lines();
    // Has to stop the test on a mismatch, because the loop below uses the line's index for cases
    // as well.
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < written.size(); ++i)
      {
        // A matching line is "Jan 05 10:20:30.123 INFO: comp: text here". regex_match covers the
        // whole line, so an escape sequence at either end would fail too.
        const std::regex shape("[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} " +
                               std::string(cases[i].label) + ": comp: text here");
        EXPECT_TRUE(std::regex_match(written[i], shape)) << written[i];
      }
    EXPECT_EQ(readAll(logFile()).find('\x1b'), std::string::npos);
  }

  // Text from outside (a component name a remote caller chose, say) can
  // neither start a line of its own nor drive the terminal a log is read on.
  TEST_F(LoggerTest, ControlCharactersOfMessagesAndNamesAreEscaped)
  {
    configure("INFO");
    // The bytes c2 9b are U+009B, a control character in UTF-8, and must be escaped, while c3 a9
    // is a printable letter and must stay. That literal is split because "\x9b2" would be read as
    // one longer hex escape.
    const struct
    {
      const char* name;
      // A std::string with an explicit length, since a plain literal would end at the NUL: 3
      // letters, NUL, 3 letters, tab, 3 letters and DEL make 12.
      std::string message;
      const char* written; // the line after the date
    } cases[] = {
      {"comp", "made\nrm -rf /\r", "INFO: comp: made\\nrm -rf /\\r"},
      {"comp", "\x1b[2J\x1b]0;title\x07", "INFO: comp: \\x1b[2J\\x1b]0;title\\x07"},
      {"comp", std::string("nul\0tab\tdel\x7f", 12), "INFO: comp: nul\\x00tab\\tdel\\x7f"},
      {"comp",
       "csi\xc2\x9b"
       "2J and \xc3\xa9 kept",
       "INFO: comp: csi\\u009b2J and \xc3\xa9 kept"},
      {"evil\nname", "text", "INFO: evil\\nname: text"},
    };
    for (const auto& c : cases)
      {
        RTC::Logger rtclog(c.name);
        // Removes the varying date, so that whole lines can be compared.
        rtclog.setDateFormat("");
        rtclog.write(RTC::Logger::RTL_INFO, c.message);
      }
    const std::vector<std::string> written = lines();
    ASSERT_EQ(std::size(cases), written.size()) << readAll(logFile());
    // The space in front is the one between the date, empty here, and the label.
    for (std::size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(std::string(" ") + cases[i].written, written[i]);
  }

  // A default-constructed logger has an empty name. Both separators remain, so a reader that
  // splits lines at ": " still finds the message in its place.
  TEST_F(LoggerTest, EmptyNameStillSeparatesNameAndMessage)
  {
    configure("ERROR");
    RTC::Logger rtclog;
    rtclog.setDateFormat("");
    RTC_ERROR(("text"));
    EXPECT_EQ(lines(), std::vector<std::string>{" ERROR: : text"});
  }

  TEST_F(LoggerTest, DateIsUtcWithMillisecondsAndMicroseconds)
  {
    configure("INFO");
    RTC::Logger rtclog("d");
    // %Q stands for the milliseconds and %q for the microseconds, three digits each; %%Q must come
    // out as the plain text "%Q" and not be expanded.
    rtclog.setDateFormat("%Y-%m-%d %H:%M|%Q|%q|%%Q");
    // Formats the expected text with gmtime_r, which ignores TZ, and down to the minute only.
    const auto utcText = [](std::chrono::system_clock::time_point at) {
      const std::time_t t = std::chrono::system_clock::to_time_t(at);
      std::tm utc{};
      gmtime_r(&t, &utc);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
      return std::string(text);
    };
    // POSIX counts offsets westward, so XYZ-7 lies seven hours east of UTC: 12:00 UTC would be
    // written as 19:00 if local time were used.
    setenv("TZ", "XYZ-7", 1); // a local time far from UTC must not be used
    tzset();
    const auto before = std::chrono::system_clock::now();
    RTC_INFO(("x"));
    const auto after = std::chrono::system_clock::now();
    // Undone before the first ASSERT, which could otherwise leave the test with this zone still
    // set.
    unsetenv("TZ");
    tzset();
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(written[0], parts,
                                 std::regex("(.*)\\|([0-9]{3})\\|([0-9]{3})\\|%Q INFO: d: x")))
      << written[0];
    // The minute can change between the two clock readings, so the text of either one is accepted.
    EXPECT_TRUE(parts[1] == utcText(before) || parts[1] == utcText(after)) << parts[1];
  }

  TEST_F(LoggerTest, PercentSignsInArgumentsAndStreamedTextAreVerbatim)
  {
    configure("INFO");
    RTC::Logger rtclog("p");
    rtclog.setDateFormat("");
    // Full of printf directives: if it were ever used as a format, %s and %n would read arguments
    // that do not exist.
    const std::string outside = "100% %s %d %n";
    RTC_INFO_STR(outside);
    RTC_INFO(("%s", outside.c_str()));
    RTC_INFO_STR("count: " << 3 << " of " << outside);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{" INFO: p: 100% %s %d %n", " INFO: p: 100% %s %d %n",
                                        " INFO: p: count: 3 of 100% %s %d %n"}));
  }

  TEST_F(LoggerTest, RejectedMessagesAreNeitherFormattedNorStreamed)
  {
    configure("INFO");
    RTC::Logger rtclog("s");
    // Counts how often a macro really evaluates its argument. DEBUG and PARANOID are above INFO
    // and must leave it at 0; the two INFO calls then bring it to 2.
    int evaluations = 0;
    const auto sideEffect = [&evaluations] {
      ++evaluations;
      return "evaluated";
    };
    RTC_DEBUG(("%s", sideEffect()));
    RTC_PARANOID_STR(sideEffect());
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(lines().empty());
    RTC_INFO(("%s", sideEffect()));
    RTC_INFO_STR(sideEffect());
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(lines().size(), 2u);
  }

  // The macros log to whatever is named rtclog in scope, so a local reference
  // of that name routes them to another logger. They expand to a bare if
  // statement, as the middleware's do: inside an if/else they need braces.
  TEST_F(LoggerTest, MacrosLogToTheLoggerNamedRtclogInScope)
  {
    configure("TRACE");
    RTC::Logger m_logger("member");
    m_logger.setDateFormat("");
    // The macros pick up this name, so the lines below carry the name "member".
    RTC::Logger& rtclog = m_logger;
    const bool first = true;
    if (first)
      {
        RTC_LOG(RTC::Logger::RTL_TRACE, ("rate %d", 7));
      }
    else
      {
        RTC_LOG_STR(RTC::Logger::RTL_TRACE, "never");
      }
    RTC_LOG_STR(RTC::Logger::RTL_DEBUG, "name: "
                                          << "x");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{" TRACE: member: rate 7", " DEBUG: member: name: x"}));
  }

  // g_earlyLogger keeps no copy of a level from its construction: its answers change with
  // closeLogging() and with every configure().
  TEST_F(LoggerTest, LoggerMadeBeforeConfigurationFollowsIt)
  {
    // With no configuration in force even FATAL is refused, which gives the test a known start
    // whatever ran before it.
    RTC::detail::closeLogging();
    EXPECT_FALSE(g_earlyLogger.isValid(RTC::Logger::RTL_FATAL));
    configure("DEBUG");
    EXPECT_TRUE(g_earlyLogger.isValid(RTC::Logger::RTL_DEBUG));
    EXPECT_FALSE(g_earlyLogger.isValid(RTC::Logger::RTL_TRACE));
    RTC::Logger& rtclog = g_earlyLogger;
    RTC_DEBUG(("picked up"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("DEBUG: early: picked up"), std::string::npos);

    RTC::Logger pinned("pinned");
    // A level set on the logger itself wins over later configurations: after configure("ERROR")
    // this one stays at PARANOID while g_earlyLogger follows.
    pinned.setLevel(RTC::Logger::RTL_PARANOID);
    configure("ERROR");
    EXPECT_EQ(g_earlyLogger.getLevel(), RTC::Logger::RTL_ERROR);
    EXPECT_EQ(pinned.getLevel(), RTC::Logger::RTL_PARANOID);
  }

  TEST_F(LoggerTest, DisabledLoggingWritesAndFormatsNothing)
  {
    // The most talkative level, so that logger.enable alone can be what silences the log.
    configure("PARANOID", "", "NO");
    RTC::Logger rtclog("off");
    int evaluations = 0;
    RTC_FATAL(("%d", ++evaluations));
    EXPECT_EQ(evaluations, 0);
    // A level of the logger's own does not switch the output back on.
    rtclog.setLevel(RTC::Logger::RTL_INFO);
    RTC_INFO(("nowhere"));
    EXPECT_TRUE(lines().empty());
  }

  TEST_F(LoggerTest, EveryListedFileGetsTheLineAndBadNamesAreReported)
  {
    const std::string second = m_dir.file("second.txt");
    // Its parent folder does not exist, so opening it fails.
    const std::string bad = m_dir.file("missing/dir/x.log");
    ::testing::internal::CaptureStderr();
    // One comma is followed by a space and the other is not; both must separate names. The bad
    // name stands in the middle to show that the names after it are still opened.
    configure("INFO", logFile() + ", " + bad + "," + second);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Error: cannot open logfile: " + bad + "\n");
    RTC::Logger rtclog("both");
    RTC_INFO(("everywhere"));
    EXPECT_EQ(lines().size(), 1u);
    // Compares whole lines, so the date has to be identical in both files too.
    EXPECT_EQ(readLines(second), lines());
  }

  TEST_F(LoggerTest, FilesAreAppendedToAndReleasedOnClose)
  {
    {
      // The temporary stream closes at the end of the statement, so the line is in the file before
      // the log opens it.
      std::ofstream(logFile()) << "earlier run\n";
    }
    configure("INFO");
    RTC::Logger rtclog("app");
    RTC_INFO(("one"));
    RTC::detail::closeLogging();
    // The logger outlives the output; writing through it now must neither fail nor reopen the
    // file.
    RTC_INFO(("after close"));
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], "earlier run");
    EXPECT_EQ(messageOf(written[1]), "one");
  }

  TEST_F(LoggerTest, StreamFormWritesOneLinePerFlush)
  {
    configure("INFO");
    RTC::Logger rtclog("stream");
    rtclog.setDateFormat("");
    rtclog.level(RTC::Logger::RTL_INFO) << "value " << 42 << std::endl;
    rtclog.level(RTC::Logger::RTL_DEBUG) << "dropped" << std::endl;
    // Has no std::endl, yet must appear as a line of its own ahead of the next one instead of
    // being lost or joined to it.
    rtclog.level(RTC::Logger::RTL_WARN) << "unflushed";
    rtclog.level(RTC::Logger::RTL_ERROR) << "last" << std::endl;
    EXPECT_EQ(lines(),
              (std::vector<std::string>{" INFO: stream: value 42", " WARNING: stream: unflushed",
                                        " ERROR: stream: last"}));
  }

  TEST_F(LoggerTest, DateFormatKeyAppliesToTheManagerLoggerOnly)
  {
    // Built by hand because configure() sets no date format. logger.enable is left out, and the
    // lines are expected all the same.
    coil::Properties config;
    config.setProperty("logger.file_name", logFile());
    config.setProperty("logger.log_level", "INFO");
    config.setProperty("logger.date_format", "[%Y]");
    RTC::detail::configureLogging(config);
    RTC::Logger& rtclog = RTC::detail::managerLogger();
    RTC_INFO(("Manager starting."));
    RTC::Logger other("other");
    other.write(RTC::Logger::RTL_INFO, "x");
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(
      std::regex_match(written[0], std::regex("\\[[0-9]{4}\\] INFO: manager: Manager starting.")))
      << written[0];
    // The other logger keeps the default date with month name and day.
    EXPECT_TRUE(
      std::regex_match(written[1], std::regex("[A-Z][a-z]{2} [0-9]{2} .* INFO: other: x")))
      << written[1];
  }

  TEST_F(LoggerTest, StandardOutputOnATerminalGetsColour)
  {
    // A pseudo-terminal stands in for the user's screen: what is written to the terminal side can
    // be read from master. O_NOCTTY keeps it from becoming the controlling terminal of the test
    // process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Pushes out what is already buffered, which would otherwise land on the pseudo-terminal. The
    // ASSERTs stand before the switch, so none of them can leave standard output redirected.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);

    // Configured after dup2, so that standard output already is a terminal when the log starts
    // using it.
    configure("ERROR", "stdout");
    RTC::Logger rtclog("tty");
    rtclog.setDateFormat("");
    RTC_ERROR(("coloured"));
    // Closed while descriptor 1 still is the terminal; only then does standard output get its old
    // target back.
    RTC::detail::closeLogging();
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);

    std::string received;
    pollfd ready{master, POLLIN, 0};
    // The text may arrive in pieces, so chunks are collected until the message is complete; five
    // seconds without data, or a failed read, end the loop.
    while (received.find("coloured") == std::string::npos && poll(&ready, 1, 5000) > 0)
      {
        char chunk[256];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0)
          break;
        received.append(chunk, static_cast<std::size_t>(n));
      }
    // Kept open until the reading is done, because on Linux a read from master can fail once the
    // last terminal descriptor is closed.
    close(terminal);
    close(master);
    // The terminal turns the line end into "\r\n", so the comparison stops at the first of the
    // two. The colour covers the header and is reset before the message.
    EXPECT_EQ(received.substr(0, received.find_first_of("\r\n")),
              "\x1b[0m\x1b[35m ERROR: tty: \x1b[0mcoloured");
  }

} // namespace
