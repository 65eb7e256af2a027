// rtweb's page in Debian's headless Chromium next to the demo's system
// (imgsend stepping frame_viewComp): the graph shows both components and
// their connection, the live view of imgsend's port shows its test
// pattern, "Run 10" advances the step counter by 10; without --control the
// page has no controls.
#include "RtwebSystem.h"

#include <opencv2/imgcodecs.hpp>

#include "image/support/VirtualDisplay.h"
#include "imgsend/TestPattern.h"
#include "support/Eventually.h"
#include "support/WebDriver.h"

using rtweb_test::ImageSystem;
using rtweb_test::RtwebServer;
using test_support::Browser;
using test_support::eventually;

namespace
{
  const std::string senderBox = "g.component[data-path$='/imgsend0.rtc']";
  const std::string viewerBox = "g.component[data-path$='/frame_view0.rtc']";

  long counterShown(Browser& browser)
  {
    const std::string text = browser.text("#step-counter");
    return text.empty() ? -1 : std::stol(text);
  }

  // How far the still band of the pattern in picture lies from imgsend's
  // own: the mean absolute difference per channel value.
  double patternDistance(const cv::Mat& picture)
  {
    if (picture.size() != rtweb_test::patternSize)
      return 255.0;
    const cv::Range band = imgsend::staticBandRows(picture.rows);
    const cv::Mat expected = imgsend::renderTestPattern(0, picture.cols, picture.rows);
    cv::Mat difference;
    cv::absdiff(picture.rowRange(band), expected.rowRange(band), difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
  }

  class RtwebPage : public ::testing::Test
  {
  protected:
    image_test::VirtualDisplay display{800, 600};
    ImageSystem system{true, true, display.name()};
    Browser browser;
  };

  TEST_F(RtwebPage, ShowsTheSystemItsLiveImagesAndStepsOnRequest)
  {
    RtwebServer server(system.naming, {"--control"});
    browser.open(server.url());
    ASSERT_TRUE(eventually([&] { return browser.has(senderBox) && browser.has(viewerBox); }));
    EXPECT_TRUE(eventually([&] {
      return browser.has("path.connection[data-from$='/imgsend0.rtc:image'][data-to$='/"
                         "frame_view0.rtc:image']");
    }));
    EXPECT_EQ(browser.text("#mode"), "control");

    ASSERT_TRUE(browser.click("rect.port[data-port$='/imgsend0.rtc:image']"));
    ASSERT_TRUE(eventually([&] {
      return browser.run("return document.getElementById('live').naturalWidth;") ==
             rtweb_test::patternSize.width;
    }));
    double distance = 255.0;
    EXPECT_TRUE(eventually([&] {
      distance = patternDistance(cv::imdecode(browser.screenshotOf("#live"), cv::IMREAD_COLOR));
      return distance < 12.0;
    }))
      << "the live view's still band is " << distance << " off the pattern";

    ASSERT_TRUE(eventually([&] { return browser.click("#step-pause"); }));
    ASSERT_TRUE(eventually([&] { return browser.text("#step-status") == "PAUSING"; }));
    // The status is read before the counter: once it shows the context
    // paused, the counter shown with it stays.
    const long start = counterShown(browser);
    ASSERT_GE(start, 0);
    ASSERT_TRUE(browser.click("#run-button"));
    EXPECT_TRUE(eventually([&] { return counterShown(browser) == start + 10; }))
      << "counter " << counterShown(browser) << ", started at " << start;
    EXPECT_TRUE(eventually([&] { return browser.text("#step-status") == "PAUSING"; }));
    EXPECT_TRUE(eventually(
      [&] { return browser.run("return document.getElementById('run-progress').value;") == 1; }));
    EXPECT_EQ(counterShown(browser), start + 10);
  }

  TEST_F(RtwebPage, WithoutControlThePageSaysSoAndOffersNoControls)
  {
    RtwebServer server(system.naming, {});
    browser.open(server.url());
    ASSERT_TRUE(eventually([&] { return browser.has(senderBox); }));
    EXPECT_NE(browser.text("#mode").find("read-only"), std::string::npos);
    ASSERT_TRUE(browser.click(senderBox + " rect"));
    ASSERT_TRUE(eventually([&] { return browser.text("#details h2") == "imgsend0"; }));
    EXPECT_TRUE(eventually([&] { return browser.text("#step-counter") != ""; }));
    for (const char* control : {"#action-activate", "#action-deactivate", "#action-reset",
                                "#step-pause", "#step-resume", "#step-one", "#run-button"})
      EXPECT_FALSE(browser.has(control)) << control;
    EXPECT_EQ(browser.run("return document.querySelectorAll('button').length;"), 0);
  }
} // namespace
