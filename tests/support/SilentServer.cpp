/*
 * Opens a loopback listening socket on a port the kernel picks and holds it without ever calling
 * accept. The constructor either ends with a listening socket and its port number or throws, and
 * close() may be called early or left to the destructor.
 */
#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace test_support
{
  SilentServer::SilentServer()
  {
    // Close-on-exec: a child process of the test must not keep the port.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
      throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The port stays zero, which asks bind for a free one; getsockname then writes the chosen port
    // back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_fd, 64) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      {
        // close() may change errno, so it is saved first. The explicit close is needed because no
        // destructor runs for a constructor that throws.
        const int err = errno;
        close();
        throw std::runtime_error(std::string("silent listener: ") + std::strerror(err));
      }
    m_port = ntohs(addr.sin_port);
  }

  SilentServer::~SilentServer()
  {
    close();
  }

  std::string SilentServer::address() const
  {
    return "127.0.0.1:" + std::to_string(m_port);
  }

  void SilentServer::close()
  {
    if (m_fd < 0)
      return;
    // Connections still waiting in the backlog are reset with the listener.
    ::close(m_fd);
    // Makes a second close() do nothing, so the destructor cannot close a descriptor number that
    // has since been reused.
    m_fd = -1;
  }
} // namespace test_support
