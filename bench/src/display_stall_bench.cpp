// bench_display_stall: how often a viewer's execution can hand images to
// the display thread while the X server answers, while it is stopped
// (SIGSTOP) and after it goes on (SIGCONT). A loop plays the execution
// context at a fixed rate and hands one image per execution, as frame_view
// does; the program starts an Xvfb of its own and stops it.
//
//   bench_display_stall [--rate HZ] [--size WxH] [--phase SECONDS]
//
// Prints one line per phase: "phase,executions,per_second,longest_ms".
#include "detail/HighGuiThread.h"

#include <opencv2/core.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
  using Clock = std::chrono::steady_clock;

  struct Options
  {
    double rate = 1000.0;
    cv::Size size{640, 480};
    double phaseSeconds = 2.0;
  };

  Options parse(int argc, char** argv)
  {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
      {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--rate")
          options.rate = std::stod(value);
        else if (flag == "--phase")
          options.phaseSeconds = std::stod(value);
        else if (flag == "--size" && std::sscanf(value.c_str(), "%dx%d", &options.size.width,
                                                 &options.size.height) == 2)
          continue;
        else
          throw std::runtime_error("unknown option " + flag + " " + value);
      }
    return options;
  }

  // An Xvfb that picks a free display number itself and writes it to a
  // pipe once it accepts clients.
  class Xvfb
  {
  public:
    Xvfb()
    {
      int fds[2];
      if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
      m_pid = ::fork();
      if (m_pid == 0)
        {
          ::close(fds[0]);
          const std::string fd = std::to_string(fds[1]);
          ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
          ::_exit(127);
        }
      ::close(fds[1]);
      char number[32] = {};
      const ssize_t got = ::read(fds[0], number, sizeof number - 1);
      ::close(fds[0]);
      if (got <= 0)
        throw std::runtime_error("Xvfb did not start");
      m_name = ":" + std::to_string(std::atoi(number));
    }

    ~Xvfb()
    {
      ::kill(m_pid, SIGCONT);
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }

    const std::string& name() const { return m_name; }
    void signal(int signum) const { ::kill(m_pid, signum); }

  private:
    pid_t m_pid;
    std::string m_name;
  };

  struct Phase
  {
    long executions = 0;
    Clock::duration longest{};
  };

  // Executes at the rate for `seconds`, handing the image to the display
  // thread once per execution.
  Phase execute(const Options& options, const cv::Mat& image, double seconds)
  {
    using frameview::detail::HighGuiThread;
    const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options.rate));
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
    Phase phase;
    Clock::time_point next = Clock::now();
    while (Clock::now() < end)
      {
        const Clock::time_point began = Clock::now();
        HighGuiThread::instance().show("bench", image, std::chrono::milliseconds(2000));
        phase.longest = std::max(phase.longest, Clock::now() - began);
        ++phase.executions;
        next += period;
        std::this_thread::sleep_until(next);
      }
    return phase;
  }

  void print(const char* name, const Phase& phase, double seconds)
  {
    std::cout << name << "," << phase.executions << "," << phase.executions / seconds << ","
              << std::chrono::duration<double, std::milli>(phase.longest).count() << std::endl;
  }

  int run(int argc, char** argv)
  {
    const Options options = parse(argc, argv);
    const Xvfb server;
    ::setenv("DISPLAY", server.name().c_str(), 1);
    const cv::Mat image(options.size, CV_8UC3, cv::Scalar(40, 120, 200));
    std::cout << "phase,executions,per_second,longest_ms" << std::endl;
    const double seconds = options.phaseSeconds;
    print("display answering", execute(options, image, seconds), seconds);
    server.signal(SIGSTOP);
    print("display stopped", execute(options, image, seconds), seconds);
    server.signal(SIGCONT);
    print("display answering again", execute(options, image, seconds), seconds);
    // The display thread closes its window and ends while the server is
    // still there.
    return frameview::detail::HighGuiThread::stop(std::chrono::milliseconds(2000)) ? 0 : 1;
  }
} // namespace

int main(int argc, char** argv)
{
  try
    {
      return run(argc, argv);
    }
  catch (const std::exception& error)
    {
      std::cerr << "bench_display_stall: " << error.what() << std::endl;
      return 1;
    }
}
