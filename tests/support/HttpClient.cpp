#include "support/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace test_support
{
  namespace
  {
    using Clock = std::chrono::steady_clock;

    std::string lowered(std::string text)
    {
      // The parameter is unsigned char because std::tolower is undefined for negative values other
      // than EOF.
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return text;
    }

    // Clamped at 0 because poll() takes a negative time-out as "wait forever". The cast truncates,
    // so 0.4 ms left already counts as 0.
    int remainingMs(Clock::time_point end)
    {
      return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
    }

    // Parses "HTTP/1.1 200 OK\r\nName: value\r\n..." up to the blank line.
    std::map<std::string, std::string> parseHeaders(const std::string& head, int* status)
    {
      std::istringstream lines(head);
      std::string line;
      // The first line never becomes a header, whether or not the caller wants the status.
      std::getline(lines, line);
      if (status)
        {
          std::istringstream first(line);
          std::string version;
          first >> version >> *status;
        }
      std::map<std::string, std::string> headers;
      while (std::getline(lines, line))
        {
          // getline removes only the '\n' of each "\r\n".
          if (!line.empty() && line.back() == '\r')
            line.pop_back();
          const std::string::size_type colon = line.find(':');
          if (colon == std::string::npos)
            continue;
          std::string value = line.substr(colon + 1);
          // For an empty or all-blank value the search gives npos, and erase then clears the whole
          // string.
          value.erase(0, value.find_first_not_of(' '));
          // Lower-case keys let callers look up "content-length" however the server spells it. A
          // repeated name keeps its last value.
          headers[lowered(line.substr(0, colon))] = value;
        }
      return headers;
    }
  } // namespace

  RawConnection::RawConnection(int port)
  {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      {
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        if (m_fd >= 0)
          ::close(m_fd);
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
      }
  }

  RawConnection::~RawConnection()
  {
    ::close(m_fd);
  }

  void RawConnection::shrinkReceiveBuffer()
  {
    const int size = 4096;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }

  void RawConnection::send(const std::string& bytes)
  {
    std::size_t sent = 0;
    while (sent < bytes.size())
      {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test program. A partial write just advances `sent`.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
          return;
        sent += static_cast<std::size_t>(n);
      }
  }

  // Does a single recv(), so the result may be any part of a message. Empty stands for time-out,
  // closed connection and error alike.
  std::string RawConnection::receive(std::size_t most, std::chrono::milliseconds bound)
  {
    pollfd wanted{m_fd, POLLIN, 0};
    if (::poll(&wanted, 1, static_cast<int>(bound.count())) <= 0)
      return {};
    std::string data(most, '\0');
    const ssize_t n = ::recv(m_fd, &data[0], most, 0);
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return data;
  }

  bool RawConnection::closedByServer(std::chrono::milliseconds bound)
  {
    const Clock::time_point end = Clock::now() + bound;
    char buffer[65536];
    for (;;)
      {
        pollfd wanted{m_fd, POLLIN, 0};
        if (::poll(&wanted, 1, remainingMs(end)) <= 0)
          return false;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close; a negative result, such as a reset, counts as closed too.
        if (n <= 0)
          return true;
      }
  }

  HttpReply httpRequest(int port, const std::string& method, const std::string& target,
                        const std::string& body, std::chrono::milliseconds bound,
                        const std::map<std::string, std::string>& headers)
  {
    HttpReply reply;
    std::unique_ptr<RawConnection> connection;
    try
      {
        connection.reset(new RawConnection(port));
      }
    catch (const std::runtime_error&)
      {
        return reply;
      }
    // "Connection: close" makes the end of the stream mark the end of a body that has no
    // Content-Length.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                          "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n";
    for (const auto& header : headers)
      request += header.first + ": " + header.second + "\r\n";
    connection->send(request + "\r\n" + body);
    const Clock::time_point end = Clock::now() + bound;
    std::string received;
    for (;;)
      {
        const int left = remainingMs(end);
        if (left == 0)
          return reply;
        const std::string chunk = connection->receive(65536, std::chrono::milliseconds(left));
        // Nothing more came; what has been received so far is still parsed below.
        if (chunk.empty())
          break;
        received += chunk;
        // A server that keeps the connection open has answered once the
        // body its header announces is there.
        const std::string::size_type headEnd = received.find("\r\n\r\n");
        if (headEnd == std::string::npos)
          continue;
        const auto headers = parseHeaders(received.substr(0, headEnd), nullptr);
        const auto length = headers.find("content-length");
        // The 4 is the blank line's "\r\n\r\n": with headEnd at 40 and a length of 10, the reply
        // is complete at 54 bytes.
        if (length != headers.end() && received.size() >= headEnd + 4 + std::stoul(length->second))
          break;
      }
    const std::string::size_type headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos)
      return reply;
    reply.headers = parseHeaders(received.substr(0, headEnd), &reply.status);
    reply.body = received.substr(headEnd + 4);
    return reply;
  }

  MjpegReader::MjpegReader(int port, const std::string& target) : m_connection(port)
  {
    m_connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The 15 seconds apply to each read, not to the whole head.
    while (m_buffer.find("\r\n\r\n") == std::string::npos)
      if (!fill(std::chrono::seconds(15)))
        throw std::runtime_error("no reply to GET " + target);
    const std::string::size_type headEnd = m_buffer.find("\r\n\r\n");
    int status = 0;
    const auto headers = parseHeaders(m_buffer.substr(0, headEnd), &status);
    const auto type = headers.find("content-type");
    if (status != 200 || type == headers.end() ||
        type->second.find("multipart/x-mixed-replace") == std::string::npos)
      throw std::runtime_error("GET " + target + " answered " + std::to_string(status) + ": " +
                               m_buffer);
    // Bytes after the head stay, since the same read may have brought the start of the first part.
    m_buffer.erase(0, headEnd + 4);
  }

  bool MjpegReader::fill(std::chrono::milliseconds bound)
  {
    const std::string chunk = m_connection.receive(1 << 20, bound);
    m_buffer += chunk;
    return !chunk.empty();
  }

  // Looks in the buffer before reading, so a part that has already arrived is returned even with a
  // bound of 0. An incomplete part stays buffered for the next call.
  boost::optional<MjpegPart> MjpegReader::next(std::chrono::milliseconds bound)
  {
    const Clock::time_point end = Clock::now() + bound;
    for (;;)
      {
        const std::string::size_type headEnd = m_buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos)
          {
            MjpegPart part;
            // "part" fills the place of the status line that parseHeaders() drops; without it the
            // first line of the part's head would be lost. A boundary line without a colon is
            // skipped.
            part.headers = parseHeaders("part\r\n" + m_buffer.substr(0, headEnd), nullptr);
            const auto length = part.headers.find("content-length");
            if (length == part.headers.end())
              return boost::none;
            const std::size_t size = std::stoul(length->second);
            // The final 2 is the "\r\n" after the image. With headEnd at 60 and a size of 1000,
            // 1066 bytes are needed; the image starts at 64, and erasing all 1066 puts the next
            // boundary at the front.
            if (m_buffer.size() >= headEnd + 4 + size + 2)
              {
                part.jpeg = m_buffer.substr(headEnd + 4, size);
                m_buffer.erase(0, headEnd + 4 + size + 2);
                return part;
              }
          }
        const int left = remainingMs(end);
        if (left == 0 || !fill(std::chrono::milliseconds(left)))
          return boost::none;
      }
  }
} // namespace test_support
