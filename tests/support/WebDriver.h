// Debian's headless Chromium driven through its chromedriver, started by
// the test on a free loopback port: open a page, find and click elements,
// read their text, take a screenshot of one. A missing chromium or
// chromedriver throws: a browser test fails where there is no browser.
#ifndef TEST_SUPPORT_WEBDRIVER_H
#define TEST_SUPPORT_WEBDRIVER_H

#include <nlohmann/json.hpp>

#include <boost/optional.hpp>

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace test_support
{
  class Browser
  {
  public:
    // Throws std::runtime_error when chromedriver or chromium cannot be
    // started.
    Browser();
    // Ends the browser's session (which ends chromium), then chromedriver.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    void open(const std::string& url);
    // Whether an element matches the CSS selector now.
    bool has(const std::string& selector);
    // The text of the first element matching; empty when none does.
    std::string text(const std::string& selector);
    // Clicks the first element matching; false when none does.
    bool click(const std::string& selector);
    // The PNG picture of the first element matching; empty when none does.
    std::vector<unsigned char> screenshotOf(const std::string& selector);
    // Runs a script in the page and returns its value.
    nlohmann::json run(const std::string& script);

  private:
    nlohmann::json command(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nlohmann::json::object());
    std::string elementId(const std::string& selector);
    // Sends method /element/<id><suffix> to the first element matching and
    // returns its answer; none when no element matches. A page that redraws
    // may replace the element between finding and using it: the command
    // then goes to the one found again.
    boost::optional<nlohmann::json> onElement(const std::string& selector,
                                              const std::string& method, const std::string& suffix);

    std::unique_ptr<TempDir> m_profile;
    std::unique_ptr<ChildProcess> m_driver;
    int m_port = 0;
    std::string m_session;
  };
} // namespace test_support

#endif
