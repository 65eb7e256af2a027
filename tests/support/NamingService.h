// An omniNames started by the test on a free port of 127.0.0.1, with a
// fresh log folder; ended by its pid and the folder removed on destruction.
#ifndef TEST_SUPPORT_NAMINGSERVICE_H
#define TEST_SUPPORT_NAMINGSERVICE_H

#include "support/ChildProcess.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <memory>
#include <string>

namespace test_support
{
  // Escapes '/', '.' and '\\' with a backslash, as an id or kind inside a
  // stringified name must be ("my.host" -> "my\\.host").
  std::string escapeNameComponent(const std::string& text);
  // uname's node name: the "%h" of the default naming format.
  std::string localHostName();

  class NamingService
  {
  public:
    // Throws std::runtime_error when omniNames does not come up.
    NamingService();
    // On a given port (for a service that starts after its clients).
    explicit NamingService(int port);
    ~NamingService();
    NamingService(const NamingService&) = delete;
    NamingService& operator=(const NamingService&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:PORT", the form "corba.nameservers" takes.
    std::string address() const;
    // "corbaloc::127.0.0.1:PORT/NameService"
    std::string corbaloc() const;
    pid_t pid() const { return m_process->pid(); }

    // The root context through testOrb(), each request on it bounded
    // (10 s); a new reference.
    CosNaming::NamingContextExt_ptr root() const;
    // Resolves "a.kind/b.kind" (the naming service's own string syntax) at
    // the root; nil when not bound. A new reference.
    CORBA::Object_ptr resolve(const std::string& name) const;
    bool isBound(const std::string& name) const;

  private:
    bool start(int port);
    bool answers() const;

    int m_port = 0;
    std::unique_ptr<TempDir> m_logdir;
    std::unique_ptr<ChildProcess> m_process;
  };
} // namespace test_support

using test_support::escapeNameComponent;
using test_support::localHostName;
using test_support::NamingService;

#endif
