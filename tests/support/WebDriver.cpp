/*
 * Drives a headless Chromium through a chromedriver child process, by sending WebDriver commands
 * as JSON over HTTP. The constructor starts the driver, waits for its status page and opens one
 * session, whose id command() then puts into the path of later requests. Element operations look
 * the selector up first and go through onElement(), which repeats the lookup when the page has
 * replaced the element. Failed commands throw runtime_error, while a selector that matches nothing
 * gives an empty or false result.
 */
#include "support/WebDriver.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpClient.h"

namespace test_support
{
  namespace
  {
    using nlohmann::json;

    constexpr const char* driverProgram = "/usr/bin/chromedriver";
    constexpr const char* browserProgram = "/usr/bin/chromium";
    // W3C WebDriver's key of an element reference.
    constexpr const char* elementKey = "element-6066-11e4-a52e-4f735466cecf";

    // Collects six bits per character and emits a byte whenever eight are ready. "TWE=" gives 19,
    // 22 and 4: after two digits 1238 >> 4 is 77 ('M'), after the third 79236 >> 2 ends in the
    // byte 97 ('a'), and the two bits left are dropped.
    std::vector<unsigned char> base64Decoded(const std::string& text)
    {
      std::vector<unsigned char> bytes;
      unsigned value = 0;
      int bits = 0;
      for (const char c : text)
        {
          int digit = -1;
          if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
          else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26;
          else if (c >= '0' && c <= '9')
            digit = c - '0' + 52;
          else if (c == '+')
            digit = 62;
          else if (c == '/')
            digit = 63;
          // Skips padding and line breaks, which carry no data.
          if (digit < 0)
            continue;
          // Old high bits run off the top of the unsigned value. That does no harm, as at most the
          // lowest twelve bits are still unread.
          value = (value << 6) | static_cast<unsigned>(digit);
          bits += 6;
          if (bits >= 8)
            {
              bits -= 8;
              bytes.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
            }
        }
      return bytes;
    }

    bool isExecutable(const char* path)
    {
      return ::access(path, X_OK) == 0;
    }
  } // namespace

  Browser::Browser() : m_profile(new TempDir("browser"))
  {
    for (const char* program : {driverProgram, browserProgram})
      if (!isExecutable(program))
        throw std::runtime_error(std::string(program) +
                                 " is missing: install Debian's chromium and chromium-driver");
    // Only a driver that never became ready leads to another round with a new port. One that
    // answers but opens no session throws at once, with its reply in the message.
    for (int attempt = 0; attempt < 5 && m_session.empty(); ++attempt)
      {
        m_port = freeLoopbackPort();
        ChildOptions options;
        options.args = {"--port=" + std::to_string(m_port)};
        m_driver.reset(new ChildProcess(driverProgram, options));
        const bool ready = eventuallyWhileRunning({m_driver.get()}, [&] {
          return httpRequest(m_port, "GET", "/status", "", std::chrono::seconds(2)).status == 200;
        });
        if (!ready)
          continue;
        const json capabilities = {
          {"capabilities",
           {{"alwaysMatch",
             {{"browserName", "chrome"},
              {"goog:chromeOptions",
               {{"binary", browserProgram},
                {"args",
                 {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--window-size=1400,1000", "--user-data-dir=" + m_profile->path()}}}}}}}}};
        const json reply = command("POST", "/session", capabilities);
        m_session = reply.value("sessionId", std::string());
        if (m_session.empty())
          throw std::runtime_error("chromedriver started no browser: " + reply.dump());
      }
    if (m_session.empty())
      throw std::runtime_error("chromedriver did not start: " + m_driver->report());
  }

  Browser::~Browser()
  {
    // The session has to be deleted while the driver still runs, since the driver is what carries
    // out the request and closes the browser.
    if (!m_session.empty())
      httpRequest(m_port, "DELETE", "/session/" + m_session, "", std::chrono::seconds(20));
    if (m_driver && m_driver->signal(SIGTERM))
      m_driver->waitExit(std::chrono::seconds(10));
  }

  json Browser::command(const std::string& method, const std::string& path, const json& body)
  {
    // In session "abc", "/url" becomes "/session/abc/url"; "/session" itself is sent unchanged.
    const std::string target =
      m_session.empty() || path == "/session" ? path : "/session/" + m_session + path;
    const HttpReply reply =
      httpRequest(m_port, method, target, method == "GET" ? "" : body.dump(),
                  std::chrono::seconds(30), {{"Content-Type", "application/json"}});
    // Parsing without exceptions yields a discarded value for a body that is not JSON, so the
    // error below can quote the status and the raw body.
    const json answer = json::parse(reply.body, nullptr, false);
    if (answer.is_discarded() || !answer.contains("value"))
      throw std::runtime_error("chromedriver answered " + std::to_string(reply.status) + " to " +
                               method + " " + path + ": " + reply.body);
    // Returned whatever the status, so that the constructor can find the session id missing and
    // report the driver's own explanation.
    if (path == "/session")
      return answer["value"];
    // The body must stay in this message: onElement() searches it for "stale element".
    if (reply.status != 200)
      throw std::runtime_error(method + " " + path + " failed: " + reply.body);
    return answer["value"];
  }

  void Browser::open(const std::string& url)
  {
    command("POST", "/url", {{"url", url}});
  }

  std::string Browser::elementId(const std::string& selector)
  {
    // The plural endpoint answers an unmatched selector with an empty array, where the singular
    // one would report an error.
    const json found =
      command("POST", "/elements", {{"using", "css selector"}, {"value", selector}});
    if (!found.is_array() || found.empty())
      return {};
    return found[0].value(elementKey, std::string());
  }

  bool Browser::has(const std::string& selector)
  {
    return !elementId(selector).empty();
  }

  boost::optional<json> Browser::onElement(const std::string& selector, const std::string& method,
                                           const std::string& suffix)
  {
    // An element id goes stale when the page redraws between lookup and use, so each round finds
    // the element again. The fifth stale failure is passed on, as is any other failure at once.
    for (int attempt = 0;; ++attempt)
      {
        const std::string id = elementId(selector);
        if (id.empty())
          return boost::none;
        try
          {
            return command(method, "/element/" + id + suffix);
          }
        catch (const std::runtime_error& failure)
          {
            const bool stale =
              std::string(failure.what()).find("stale element") != std::string::npos;
            if (!stale || attempt == 4)
              throw;
          }
      }
  }

  std::string Browser::text(const std::string& selector)
  {
    // A missing element and one without text both give an empty string; has() tells them apart.
    const boost::optional<json> text = onElement(selector, "GET", "/text");
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }

  bool Browser::click(const std::string& selector)
  {
    // Tests whether an element was found, not the reply's value: a successful click returns JSON
    // null, which still fills the optional.
    return static_cast<bool>(onElement(selector, "POST", "/click"));
  }

  std::vector<unsigned char> Browser::screenshotOf(const std::string& selector)
  {
    const boost::optional<json> picture = onElement(selector, "GET", "/screenshot");
    return picture && picture->is_string() ? base64Decoded(picture->get<std::string>())
                                           : std::vector<unsigned char>();
  }

  json Browser::run(const std::string& script)
  {
    // WebDriver runs the script as a function body, so it needs a `return` statement to hand back
    // a value.
    return command("POST", "/execute/sync", {{"script", script}, {"args", json::array()}});
  }
} // namespace test_support
