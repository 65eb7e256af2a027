// rtweb streaming one port to several clients: the server's CPU time, the
// frames each client gets and the latency from the sender's time stamp
// (X-Timestamp of each part) to the part's arrival, over loopback the
// moment it leaves the server.
//
//   bench_rtweb_stream --port N --target /stream/PATH:PORT.mjpg --pid PID
//                      --clients K --seconds S
//
// Prints one CSV line: clients,seconds,cpu_percent,frames_per_second_per_client,
// latency_median_ms,latency_p95_ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
  // Opens one loopback HTTP connection per client, each on a thread of its own running readStream,
  // while the main thread samples the server's CPU ticks at the two ends of the measuring window.
  // The threads and the main thread share the time points `warmed` and `end`, so frames and CPU
  // time refer to the same interval. Each reader fills its own latency list and part count; main
  // merges them only after joining the threads, then prints the row.
  struct Settings
  {
    int port = 0;
    std::string target;
    int pid = 0;
    int clients = 1;
    double seconds = 5;
  };

  // utime + stime of the process in clock ticks.
  long long cpuTicks(int pid)
  {
    // If the process is gone the file can't be opened, the text stays empty and the search for ')'
    // below yields -1.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so fields are counted from
    // the last ')'.
    const std::string::size_type close = text.rfind(')');
    if (close == std::string::npos)
      return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // `i` is the field's number in the stat line: the text after ") " starts at field 3, the
    // state.
    for (int i = 3; i <= 15 && fields >> field; ++i)
      {
        if (i == 14)
          utime = std::atoll(field.c_str());
        if (i == 15)
          stime = std::atoll(field.c_str());
      }
    return utime + stime;
  }

  // Wall-clock time, because it is subtracted from a time stamp made in another process; the
  // steady clock used for the window has no epoch in common with such a stamp.
  double nowSeconds()
  {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now.tv_sec + now.tv_usec / 1e6;
  }

  // Reads the stream until `end`, recording each part's latency.
  void readStream(const Settings& settings, std::chrono::steady_clock::time_point warmed,
                  std::chrono::steady_clock::time_point end, std::vector<double>& latencies,
                  long& parts)
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      {
        ::close(fd);
        return;
      }
    // Bounds each recv to one second, so that a silent stream can't keep the thread from checking
    // `end`.
    timeval bound{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const std::string request = "GET " + settings.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string buffer;
    std::vector<char> chunk(1 << 20);
    const std::string stampHeader = "X-Timestamp: ";
    while (std::chrono::steady_clock::now() < end)
      {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n == 0)
          break;
        if (n < 0)
          continue;
        // Taken once per read, before parsing: all parts completed by this read share the arrival
        // time.
        const double arrived = nowSeconds();
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        for (;;)
          {
            // The buffer may hold several parts or a fraction of one. The blank line is searched
            // from the stamp on, which passes over the one ending the HTTP response's own header.
            const std::string::size_type stamp = buffer.find(stampHeader);
            const std::string::size_type length = buffer.find("Content-Length: ");
            const std::string::size_type head = buffer.find("\r\n\r\n", stamp);
            if (stamp == std::string::npos || length == std::string::npos ||
                head == std::string::npos)
              break;
            // 16 is the length of "Content-Length: ".
            const std::size_t size = std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
            // With the blank line at 200 and a size of 5000, the part is complete at 5204 bytes;
            // until then it stays buffered for the next read.
            if (buffer.size() < head + 4 + size)
              break;
            // Parts of the warm-up are still removed from the buffer below, just not counted.
            if (std::chrono::steady_clock::now() >= warmed)
              {
                latencies.push_back(
                  (arrived - std::strtod(buffer.c_str() + stamp + stampHeader.size(), nullptr)) *
                  1000);
                ++parts;
              }
            // Also drops whatever preceded the part, such as the response header or the previous
            // part's boundary.
            buffer.erase(0, head + 4 + size);
          }
      }
    ::close(fd);
  }

  // Takes a copy to sort, and picks an existing value without interpolating: for 10 values and
  // 0.95 the index is 8.55, cut to 8, the ninth smallest.
  double percentile(std::vector<double> values, double fraction)
  {
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
  }

  bool parse(int argc, char** argv, Settings& settings)
  {
    for (int i = 1; i + 1 < argc; i += 2)
      {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--port")
          settings.port = std::atoi(value);
        else if (flag == "--target")
          settings.target = value;
        else if (flag == "--pid")
          settings.pid = std::atoi(value);
        else if (flag == "--clients")
          settings.clients = std::atoi(value);
        else if (flag == "--seconds")
          settings.seconds = std::atof(value);
        else
          return false;
      }
    // atoi and atof give 0 for text that is no number, so such values are refused here too.
    return settings.port > 0 && !settings.target.empty() && settings.pid > 0 &&
           settings.clients > 0 && settings.seconds > 0;
  }
} // namespace

int main(int argc, char** argv)
{
  Settings settings;
  if (!parse(argc, argv, settings))
    {
      std::cerr << "usage: bench_rtweb_stream --port N --target /stream/PATH:PORT.mjpg --pid PID "
                   "--clients K --seconds S\n";
      return 2;
    }
  // The first second connects the port and fills the pipeline; it is not measured.
  const auto warmed = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const auto end = warmed + std::chrono::milliseconds(static_cast<long>(settings.seconds * 1000));
  // Sized before any thread starts and not resized later, so the references handed to the readers
  // stay valid, and no lock is needed.
  std::vector<std::vector<double>> latencies(settings.clients);
  std::vector<long> parts(settings.clients, 0);
  std::vector<std::thread> readers;
  for (int i = 0; i < settings.clients; ++i)
    readers.emplace_back(readStream, std::cref(settings), warmed, end, std::ref(latencies[i]),
                         std::ref(parts[i]));
  std::this_thread::sleep_until(warmed);
  const long long ticksBefore = cpuTicks(settings.pid);
  std::this_thread::sleep_until(end);
  const long long ticksAfter = cpuTicks(settings.pid);
  for (std::thread& reader : readers)
    reader.join();
  std::vector<double> all;
  long received = 0;
  for (int i = 0; i < settings.clients; ++i)
    {
      all.insert(all.end(), latencies[i].begin(), latencies[i].end());
      received += parts[i];
    }
  if (ticksBefore < 0 || ticksAfter < 0 || received == 0)
    {
      std::cerr << "bench_rtweb_stream: nothing measured (server gone or no frames)\n";
      return 1;
    }
  // For example, 250 ticks at 100 ticks per second over 5 seconds give 50; a server busy on
  // several cores can exceed 100.
  const double cpuPercent =
    100.0 * (ticksAfter - ticksBefore) / sysconf(_SC_CLK_TCK) / settings.seconds;
  std::printf("%d,%.1f,%.1f,%.1f,%.2f,%.2f\n", settings.clients, settings.seconds, cpuPercent,
              received / settings.seconds / settings.clients, percentile(all, 0.5),
              percentile(all, 0.95));
  return 0;
}
