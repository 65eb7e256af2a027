// Keeping a fault that repeats with every image from flooding the log.
//
// A sender that keeps naming a removed segment, or keeps sending a refused
// image, causes the same error for every frame. The first occurrence of a
// fault is logged; repeats within the following minute are only counted,
// and the next line after that minute says how many there were.
#ifndef IMAGE_PORT_REPEATEDFAULTS_H
#define IMAGE_PORT_REPEATEDFAULTS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace USM
{
  class RepeatedFaults
  {
  public:
    using Clock = std::chrono::steady_clock;

    // How long a logged fault keeps its repeats quiet.
    static const Clock::duration quietPeriod;

    struct Verdict
    {
      bool log;
      // Repeats of this fault not logged since its last line.
      unsigned long unlogged;
    };

    // Counts one occurrence of the fault `text`; says whether to log it.
    Verdict occurred(const std::string& text, Clock::time_point now = Clock::now());

    // text, followed by the count of unlogged repeats when there were any.
    static std::string describe(const std::string& text, const Verdict& verdict);

  private:
    struct Fault
    {
      std::string text;
      Clock::time_point loggedAt;
      unsigned long unlogged;
    };

    // Faults are told apart by their text, which names the segment or the
    // image; a sender inventing new names gets one line each, and only
    // this many are remembered.
    static const std::size_t remembered = 64;

    std::vector<Fault> m_faults;
  };
} // namespace USM

#endif // IMAGE_PORT_REPEATEDFAULTS_H
