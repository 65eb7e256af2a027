/*
 * Runs an omniNames child process on a loopback port and looks names up in it. Both constructors
 * go through start(), which keeps the process only if its root context answers a request before
 * the time limit. Every lookup obtains the root context anew, through the shared test ORB and an
 * address built from the stored port. The destructor ends the process before its log folder is
 * removed.
 */
#include "support/NamingService.h"

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/TestOrb.h"

#include <omniORB4/omniORB.h>

#include <signal.h>
#include <sys/utsname.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_support
{
  namespace
  {
    // omniNames sometimes loses the race for a free port; a new port is tried.
    const int startAttempts = 5;
    const std::chrono::seconds startTimeout(10);
    // The bound of each request on the service: the ORB bounds none, and a
    // port taken meanwhile by a process that does not answer (a stopped
    // one, say) would hold the test for good.
    const CORBA::ULong callTimeoutMs = 10000;
  } // namespace

  std::string escapeNameComponent(const std::string& text)
  {
    std::string out;
    for (char c : text)
      {
        if (c == '/' || c == '.' || c == '\\')
          out += '\\';
        out += c;
      }
    return out;
  }

  std::string localHostName()
  {
    utsname u{};
    ::uname(&u);
    return u.nodename;
  }

  NamingService::NamingService()
  {
    // A failed start() has already dropped its process, so each round begins with another port and
    // another log folder.
    for (int attempt = 0; attempt < startAttempts; ++attempt)
      if (start(freeLoopbackPort()))
        return;
    throw std::runtime_error("omniNames did not start");
  }

  NamingService::NamingService(int port)
  {
    if (!start(port))
      throw std::runtime_error("omniNames did not start on port " + std::to_string(port));
  }

  bool NamingService::start(int port)
  {
    // Set before anything is polled, because answers() reaches the service through corbaloc(),
    // which reads m_port.
    m_port = port;
    // omniNames accepts -start only where no earlier log exists, so every attempt needs an empty
    // folder.
    m_logdir.reset(new TempDir("omninames"));
    std::string portText = std::to_string(m_port);
    ChildOptions options;
    options.args = {"-start",         portText,       "-logdir",
                    m_logdir->path(), "-ORBendPoint", "giop:tcp:127.0.0.1:" + portText};
    options.workdir = m_logdir->path();
    m_process.reset(new ChildProcess("omniNames", options));

    bool answered = false;
    // The wait also ends when the child exits, for example because its port was taken. `answered`
    // then stays false, which tells that case from success.
    eventually([&] { return !m_process->running() || (answered = answers()); }, startTimeout);
    if (!answered)
      m_process.reset();
    return answered;
  }

  NamingService::~NamingService()
  {
    if (m_process)
      {
        m_process->signal(SIGTERM);
        if (!m_process->waitExit(std::chrono::seconds(5)))
          m_process->signal(SIGKILL);
        // After SIGKILL this gives the process time to end before the folder it writes to is
        // deleted.
        m_process->waitExit(std::chrono::seconds(5));
      }
    m_process.reset();
    m_logdir.reset();
  }

  std::string NamingService::address() const
  {
    return "127.0.0.1:" + std::to_string(m_port);
  }

  std::string NamingService::corbaloc() const
  {
    return "corbaloc::" + address() + "/NameService";
  }

  CosNaming::NamingContextExt_ptr NamingService::root() const
  {
    CORBA::Object_var obj = testOrb()->string_to_object(corbaloc().c_str());
    // _narrow may itself contact the server, so the first reference needs the bound as well. The
    // narrowed one is a separate reference and gets its own.
    omniORB::setClientCallTimeout(obj, callTimeoutMs);
    CosNaming::NamingContextExt_ptr ctx = CosNaming::NamingContextExt::_narrow(obj);
    if (!CORBA::is_nil(ctx))
      omniORB::setClientCallTimeout(ctx, callTimeoutMs);
    return ctx;
  }

  bool NamingService::answers() const
  {
    try
      {
        CosNaming::NamingContextExt_var ctx = root();
        // _non_existent makes a real round trip. A refused connection or a timeout arrives as a
        // SystemException and counts as not answering yet.
        return !CORBA::is_nil(ctx) && !ctx->_non_existent();
      }
    catch (const CORBA::SystemException&)
      {
        return false;
      }
  }

  CORBA::Object_ptr NamingService::resolve(const std::string& name) const
  {
    try
      {
        // Only NotFound turns into nil. A malformed name or a service that cannot be reached still
        // throws, here and through isBound().
        CosNaming::NamingContextExt_var ctx = root();
        return ctx->resolve_str(name.c_str());
      }
    catch (const CosNaming::NamingContext::NotFound&)
      {
        return CORBA::Object::_nil();
      }
  }

  bool NamingService::isBound(const std::string& name) const
  {
    CORBA::Object_var obj = resolve(name);
    return !CORBA::is_nil(obj);
  }
} // namespace test_support
