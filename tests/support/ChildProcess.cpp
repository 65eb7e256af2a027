/*
 * Starts a program in a process group of its own, with its output and errors going to two files in
 * a temporary directory, and lets a test signal it, wait for it and read what it wrote. Everything
 * about its end goes through reap(), which collects the exit status once and keeps it in m_status;
 * after that the pid is no longer used, since the system may give it to another process. The
 * output is never cached: each query reads the file again, also while the child is writing.
 * Destruction kills a child that has not been reaped.
 */
#include "support/ChildProcess.h"

#include "support/Eventually.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support
{
  namespace
  {
    // Copies this process's environment without the names that are replaced or unset, then appends
    // the replacements. With PATH=/a inherited and PATH=/b in options.env, the child gets only
    // PATH=/b. A name in both env and unsetEnv ends up set.
    std::vector<std::string> childEnvironment(const ChildOptions& options)
    {
      std::vector<std::string> env;
      for (char** e = environ; e && *e; ++e)
        {
          std::string entry(*e);
          std::string name = entry.substr(0, entry.find('='));
          bool replaced = options.env.count(name) != 0 ||
                          std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) !=
                            options.unsetEnv.end();
          if (!replaced)
            env.push_back(entry);
        }
      for (const auto& kv : options.env)
        env.push_back(kv.first + "=" + kv.second);
      return env;
    }

    // The result points into the given strings and ends with the null that exec requires, so the
    // vector must outlive it and stay unchanged.
    std::vector<char*> pointers(std::vector<std::string>& strings)
    {
      std::vector<char*> result;
      for (auto& s : strings)
        result.push_back(&s[0]);
      result.push_back(nullptr);
      return result;
    }

    int openOutput(const std::string& path)
    {
      // Close-on-exec keeps this descriptor out of the started program; only the copies made by
      // dup2 stay open there.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
      return fd;
    }
  } // namespace

  ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options)
    : m_program(program), m_dir(new TempDir("child"))
  {
    m_workdir = options.workdir.empty() ? m_dir->path() : options.workdir;

    // Everything the child needs is prepared before fork(): between fork and
    // exec only async-signal-safe calls are allowed in a threaded process.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envStrings = childEnvironment(options);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    int outFd = openOutput(path(Stream::Stdout));
    int errFd = openOutput(path(Stream::Stderr));
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before fork() so that the child can compare it with its parent: a different parent
    // means the test ended before the death signal was set up.
    const pid_t testPid = ::getpid();

    m_pid = ::fork();
    if (m_pid == 0)
      {
        // The child is killed when the test ends without ending it (a test
        // that crashed, say), or if the test has ended already.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != testPid)
          ::_exit(125);
        if (::setpgid(0, 0) != 0)
          ::_exit(125);
        // A blocked signal mask and ignored signals survive exec, so both are reset; otherwise the
        // child might not react to SIGINT or SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // If /dev/null could not be opened, dup2 fails on -1 and the child ends here. Failures
        // before exec show up as ordinary exit statuses: 125 for the process set-up, 126 for
        // redirection or directory, 127 for exec itself.
        if (::dup2(nullFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
            ::chdir(m_workdir.c_str()) != 0)
          ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
    // Saved at once, because the calls below can overwrite errno before the message is built.
    int forkErrno = errno;
    // The child leads a process group of its own: when the shell that
    // started the test ends, the kernel ends every stopped process of the
    // test's group (SIGHUP, then SIGCONT), and tests stop children on
    // purpose. Both sides set it, so that it holds before fork returns here.
    if (m_pid > 0)
      ::setpgid(m_pid, m_pid);
    ::close(outFd);
    ::close(errFd);
    if (nullFd >= 0)
      ::close(nullFd);
    if (m_pid < 0)
      throw std::runtime_error("fork failed for " + program + ": " + std::strerror(forkErrno));
  }

  ChildProcess::~ChildProcess()
  {
    if (!m_status && m_pid > 0)
      {
        ::kill(m_pid, SIGKILL);
        // Blocks until the killed child is collected, so that no zombie remains.
        reap(0);
      }
  }

  // Returns true once the child's end is known. With WNOHANG it only looks, with 0 it waits. A
  // child can be collected only once, hence the early return on a stored status.
  bool ChildProcess::reap(int options)
  {
    if (m_status)
      return true;
    int status = 0;
    pid_t r;
    do
      r = ::waitpid(m_pid, &status, options);
    while (r < 0 && errno == EINTR);
    // Zero means that the child still runs; an error of waitpid is reported as false as well.
    if (r != m_pid)
      return false;
    // An exit code is kept as it is, and a signal becomes 128 plus its number, as in a shell:
    // exit(3) gives 3, SIGKILL gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  bool ChildProcess::signal(int signum)
  {
    // A reaped pid may belong to another process by now, so it is never signalled.
    if (m_status || m_pid <= 0)
      return false;
    return ::kill(m_pid, signum) == 0;
  }

  bool ChildProcess::running()
  {
    return !reap(WNOHANG);
  }

  boost::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout)
  {
    // Polls every 10 ms. On a timeout the child is left as it is, and the caller may wait again.
    if (!eventually([this] { return reap(WNOHANG); }, timeout, std::chrono::milliseconds(10)))
      return boost::none;
    return m_status;
  }

  std::string ChildProcess::path(Stream stream) const
  {
    return m_dir->file(stream == Stream::Stdout ? "stdout.txt" : "stderr.txt");
  }

  std::string ChildProcess::text(Stream stream) const
  {
    // The child may still be writing, so the text can end in the middle of a line.
    std::ifstream in(path(stream), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::vector<std::string> ChildProcess::lines(Stream stream) const
  {
    std::vector<std::string> result;
    std::istringstream in(text(stream));
    for (std::string line; std::getline(in, line);)
      result.push_back(line);
    return result;
  }

  std::size_t ChildProcess::countLines(const std::string& text, Stream stream) const
  {
    std::vector<std::string> all = lines(stream);
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    return std::count_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  bool ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout,
                                 Stream stream)
  {
    // Each poll searches the stream from its start, so a line printed before the call is found
    // too.
    return eventuallyWhileRunning(
      {this}, [&] { return countLines(text, stream) > 0; }, timeout, std::chrono::milliseconds(20));
  }

  std::string ChildProcess::report(std::size_t lastLines)
  {
    std::ostringstream out;
    out << m_program << " (pid " << m_pid << ") ";
    // running() also stores the status when the child has ended, which makes the dereference below
    // valid.
    if (running())
      out << "still runs";
    else
      out << "ended with status " << *m_status;
    for (Stream stream : {Stream::Stdout, Stream::Stderr})
      {
        const std::vector<std::string> all = lines(stream);
        // The comparison keeps the unsigned subtraction from wrapping: with lastLines 20, 50 lines
        // start at 30 and 5 lines at 0.
        const std::size_t first = all.size() > lastLines ? all.size() - lastLines : 0;
        out << "\n--- last lines of its " << (stream == Stream::Stdout ? "output" : "errors")
            << " (" << all.size() - first << " of " << all.size() << "):";
        for (std::size_t i = first; i < all.size(); ++i)
          out << "\n" << all[i];
      }
    return out.str();
  }

  std::string reports(const std::vector<ChildProcess*>& processes)
  {
    std::string text;
    for (ChildProcess* process : processes)
      text += "\n" + process->report();
    return text;
  }
} // namespace test_support
