// Loggers used from many threads: whole lines, and stream locking.
#include <rtm/SystemLogger.h>

#include "detail/LogSettings.h"
#include "support/TempDir.h"

#include <coil/Properties.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

  // A file that cannot be opened gives an empty list, because getline fails at once; the tests
  // then fail on the content they expect.
  std::vector<std::string> readLines(const std::string& path)
  {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  class LoggerConcurrencyTest : public ::testing::Test
  {
  protected:
    // gtest calls this before the fixture's members are destroyed, also after a failed ASSERT, so
    // logging is closed while m_dir still exists.
    void TearDown() override { RTC::detail::closeLogging(); }

    void configure(const char* streamLock)
    {
      coil::Properties config;
      config.setProperty("logger.file_name", m_dir.file("log.txt"));
      config.setProperty("logger.log_level", "TRACE");
      config.setProperty("logger.stream_lock", streamLock);
      RTC::detail::configureLogging(config);
    }

    std::vector<std::string> lines() const { return readLines(m_dir.file("log.txt")); }

    TempDir m_dir{"logger_mt"};
  };

  TEST_F(LoggerConcurrencyTest, LinesStayWholeWithoutStreamLock)
  {
    configure("NO");
    RTC::Logger shared("a");
    const int threads = 8;
    const int perThread = 200;
    std::atomic<bool> writing{true};
    // Swaps the shared logger's name while the writers log through it. A line may therefore carry
    // either name, but never a mix of the two, which the pattern below would reject.
    std::thread renamer([&] {
      for (int i = 0; writing; ++i)
        shared.setName(i % 2 ? "a" : "b");
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
      {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        writers.emplace_back([&shared, t] {
          RTC::Logger own("own");
          for (int i = 0; i < perThread; ++i)
            {
              // The remainders by 2 and 3 pair each logger with each macro: i = 0 is own with the
              // stream form, 1 shared with the printf form, 2 own with printf, 3 shared with
              // stream.
              RTC::Logger& rtclog = (i % 2) ? shared : own;
              if (i % 3)
                {
                  RTC_TRACE(("thread %d message %d", t, i));
                }
              else
                {
                  RTC_TRACE_STR("thread " << t << " message " << i);
                }
            }
        });
      }
    for (std::thread& writer : writers)
      writer.join();
    // Cleared only after the writers are joined, so renaming goes on for as long as they write;
    // the renamer's loop ends on nothing else.
    writing = false;
    renamer.join();

    const std::regex shape("[A-Z][a-z]{2} [0-9]{2} [0-9:]{8}\\.[0-9]{3} TRACE: (a|b|own): "
                           "thread ([0-9]+) message ([0-9]+)");
    // Lines of different threads may mix, but each thread's own messages must run 0, 1, 2 and so
    // on. A lost, doubled or swapped line breaks the count, and a lost last line shows in the
    // final comparison with 200.
    std::vector<int> nextMessage(threads, 0);
    for (const std::string& line : lines())
      {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, shape)) << line;
        const int t = std::stoi(parts[2]);
        ASSERT_LT(t, threads);
        EXPECT_EQ(std::stoi(parts[3]), nextMessage[t]) << line;
        nextMessage[t] = std::stoi(parts[3]) + 1;
      }
    EXPECT_EQ(nextMessage, std::vector<int>(threads, perThread));
  }

  TEST_F(LoggerConcurrencyTest, StreamLockKeepsAWritersLinesTogether)
  {
    configure("enable");
    std::atomic<int> written{0};
    std::atomic<bool> holderDone{false};
    std::thread other([&] {
      RTC::Logger rtclog("other");
      // Bounded: the holder finishes within a few lines' time.
      for (int i = 0; i < 1000000 && !holderDone; ++i)
        {
          RTC_TRACE(("noise"));
          ++written;
        }
    });
    // Ten lines prove that the other thread is already logging, so the lock is taken against a
    // running rival.
    while (written < 10)
      std::this_thread::yield();
    RTC::Logger holder("holder");
    holder.lock();
    holder.level(RTC::Logger::RTL_TRACE) << "first" << std::endl;
    // Leaves the other thread time to push a line between the two; only the lock keeps it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    holder.level(RTC::Logger::RTL_TRACE) << "second" << std::endl;
    // Must come before the join, since the other thread may be waiting for this lock.
    holder.unlock();
    holderDone = true;
    other.join();

    const std::vector<std::string> all = lines();
    // The size stands for "not found". The assertion after the loop then fails, as it does when
    // "first" is the last line, before all[first + 1] is read.
    std::size_t first = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
      {
        if (all[i].find("holder: first") != std::string::npos)
          first = i;
      }
    ASSERT_LT(first + 1, all.size());
    EXPECT_NE(all[first + 1].find("holder: second"), std::string::npos) << all[first + 1];
  }

} // namespace
