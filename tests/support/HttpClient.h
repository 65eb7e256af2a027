// A plain HTTP/1.1 client for tests of the web server: one request per
// connection, every step bounded, and a raw connection for clients that
// misbehave on purpose.
#ifndef TEST_SUPPORT_HTTPCLIENT_H
#define TEST_SUPPORT_HTTPCLIENT_H

#include <boost/optional.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace test_support
{
  struct HttpReply
  {
    int status = 0;                             // 0: no answer (refused, closed, timed out)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
  };

  // Sends the request to 127.0.0.1:port and reads the whole reply within
  // `bound`.
  HttpReply httpRequest(int port, const std::string& method, const std::string& target,
                        const std::string& body = "",
                        std::chrono::milliseconds bound = std::chrono::seconds(15),
                        const std::map<std::string, std::string>& headers = {});

  // A connection that sends what the test says and reads only when asked.
  class RawConnection
  {
  public:
    // Throws std::runtime_error when it cannot connect.
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void send(const std::string& bytes);
    // What arrives within `bound`, up to `most` bytes; empty on time-out.
    std::string receive(std::size_t most, std::chrono::milliseconds bound);
    // Whether the server closed the connection within `bound` (reading and
    // dropping what it still sends).
    bool closedByServer(std::chrono::milliseconds bound);
    // Makes the kernel's receive buffer small, so that a client that reads
    // nothing fills it soon.
    void shrinkReceiveBuffer();

  private:
    int m_fd = -1;
  };

  // Reads MJPEG parts from a stream reply: the next part's JPEG octets and
  // its headers.
  struct MjpegPart
  {
    std::map<std::string, std::string> headers;
    std::string jpeg;
  };

  class MjpegReader
  {
  public:
    // Sends GET target; throws std::runtime_error when the reply is no
    // multipart stream.
    MjpegReader(int port, const std::string& target);
    boost::optional<MjpegPart> next(std::chrono::milliseconds bound);

  private:
    bool fill(std::chrono::milliseconds bound);

    RawConnection m_connection;
    std::string m_buffer;
  };
} // namespace test_support

#endif
