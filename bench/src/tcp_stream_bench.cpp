// bench_tcp_stream: the machine's limit for the inline image path. A sender
// process writes frames of one size back to back into a loopback TCP
// connection; the receiver reads each frame whole into one reused buffer,
// as an ORB reads a message, and counts frames per second.
//   bench_tcp_stream --bytes N [--seconds S]
// Prints "frames,seconds,frames_per_s" and one row; the first second is
// not counted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  using Clock = std::chrono::steady_clock;

  struct Options
  {
    std::size_t bytes = 0;
    double seconds = 5;
  };

  Options parse(int argc, char** argv)
  {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
      {
        const std::string name = argv[i];
        if (name == "--bytes")
          options.bytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--seconds")
          options.seconds = std::strtod(argv[i + 1], nullptr);
        else
          throw std::runtime_error("unknown option " + name);
      }
    if (options.bytes == 0 || options.seconds <= 0)
      throw std::runtime_error("usage: bench_tcp_stream --bytes N [--seconds S]");
    return options;
  }

  [[noreturn]] void fail(const char* what)
  {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }

  // A listening socket on a free loopback port; port receives the port.
  int listenOnLoopback(in_port_t& port)
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
      fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fail("listen");
    port = address.sin_port;
    return fd;
  }

  // The sender: frames back to back until the receiver closes.
  [[noreturn]] void sendFrames(in_port_t port, std::size_t bytes)
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = port;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ::_exit(1);
    std::vector<char> frame(bytes, 7);
    for (;;)
      for (std::size_t sent = 0; sent < bytes;)
        {
          const ssize_t n = ::send(fd, frame.data() + sent, bytes - sent, MSG_NOSIGNAL);
          if (n <= 0)
            ::_exit(0);
          sent += static_cast<std::size_t>(n);
        }
  }

  bool receiveFrame(int fd, std::vector<char>& frame)
  {
    for (std::size_t got = 0; got < frame.size();)
      {
        const ssize_t n = ::recv(fd, frame.data() + got, frame.size() - got, 0);
        if (n <= 0)
          return false;
        got += static_cast<std::size_t>(n);
      }
    return true;
  }

  double seconds(Clock::duration d)
  {
    return std::chrono::duration<double>(d).count();
  }
} // namespace

int main(int argc, char** argv)
{
  try
    {
      const Options options = parse(argc, argv);
      in_port_t port = 0;
      const int listener = listenOnLoopback(port);
      const pid_t sender = ::fork();
      if (sender < 0)
        fail("fork");
      if (sender == 0)
        sendFrames(port, options.bytes);
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0)
        fail("accept");
      std::vector<char> frame(options.bytes);
      const Clock::time_point start = Clock::now() + std::chrono::seconds(1);
      while (Clock::now() < start && receiveFrame(fd, frame))
        ;
      long frames = 0;
      const Clock::time_point counted = Clock::now();
      const auto window = std::chrono::duration<double>(options.seconds);
      while (Clock::now() - counted < window && receiveFrame(fd, frame))
        ++frames;
      const double elapsed = seconds(Clock::now() - counted);
      ::close(fd);
      ::close(listener);
      int status = 0;
      ::waitpid(sender, &status, 0);
      if (frames == 0)
        throw std::runtime_error("no frame received");
      std::printf("frames,seconds,frames_per_s\n%ld,%.3f,%.1f\n", frames, elapsed,
                  static_cast<double>(frames) / elapsed);
      return 0;
    }
  catch (const std::exception& error)
    {
      std::fprintf(stderr, "bench_tcp_stream: %s\n", error.what());
      return 1;
    }
}
