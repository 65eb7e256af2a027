// Runs build/bin/rtctl as a child process and collects what it printed.
#ifndef TESTS_PROCESS_RTCTL_RUNNER_H
#define TESTS_PROCESS_RTCTL_RUNNER_H

#include "support/ChildProcess.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp> // failed assertions print optionals
#include <string>
#include <vector>

struct RtctlRun
{
  boost::optional<int> status; // empty: it hung and was killed
  std::string out;
  std::string err;
};

// RTCTL_NAMESERVER is unset unless `env` sets it, so the caller's
// environment never redirects a test. It runs in workdir, or in a fresh
// folder of its own.
inline RtctlRun runRtctl(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& workdir = "")
{
  ChildOptions options;
  options.args = args;
  options.env = env;
  options.workdir = workdir;
  if (!env.count("RTCTL_NAMESERVER"))
    options.unsetEnv = {"RTCTL_NAMESERVER"};
  ChildProcess rtctl(binaryPath("rtctl"), options);
  RtctlRun run;
  run.status = rtctl.waitExit(std::chrono::seconds(60));
  run.out = rtctl.text(ChildProcess::Stream::Stdout);
  run.err = rtctl.text(ChildProcess::Stream::Stderr);
  return run;
}

// rtctl's standard output, where it is expected to succeed: a failure is
// reported with what it wrote on stderr.
inline std::string rtctlSucceeds(const std::vector<std::string>& args)
{
  const RtctlRun run = runRtctl(args);
  EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
  return run.out;
}

// The lines of a program's output.
inline std::vector<std::string> outputLines(const std::string& text)
{
  std::vector<std::string> all;
  std::string line;
  for (const char c : text)
    {
      if (c != '\n')
        {
          line += c;
          continue;
        }
      all.push_back(line);
      line.clear();
    }
  if (!line.empty())
    all.push_back(line);
  return all;
}

#endif
