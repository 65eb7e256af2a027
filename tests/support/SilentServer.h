// A TCP listener on a free port of 127.0.0.1 that takes connections (the
// kernel completes them in its backlog) and never reads or answers: a
// server that is there but hangs.
#ifndef TEST_SUPPORT_SILENTSERVER_H
#define TEST_SUPPORT_SILENTSERVER_H

#include <string>

namespace test_support
{
  class SilentServer
  {
  public:
    // Throws std::runtime_error when no port can be bound.
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:PORT", the form "corba.nameservers" takes.
    std::string address() const;
    // Closes the listener and every connection it holds; the port is free
    // again (for a real server to start on it).
    void close();

  private:
    int m_fd = -1;
    int m_port = 0;
  };
} // namespace test_support

using test_support::SilentServer;

#endif
