// The browser is created on first use; while the naming service cannot be
// reached creation fails, nothing is kept, and the next call tries again.
#include "detail/NamingBrowser.h"
#include "stepwise/StepwiseUtility.h"

#include "stepwise/stepwise_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using namespace stepwise_test;

  StepwiseProcess* const process = StepwiseProcess::install(StepwiseProcess::Naming::Later);

  TEST(NamingBrowserCreation, AFailedCreationIsRetriedByTheNextCall)
  {
    EXPECT_ANY_THROW(stepwise::getNamingBrowser());

    // The component lookup catches the failure; the master search does not.
    LogMark mark;
    RTC::LightweightRTObject_var none = stepwise::findAliveComponent("host.host_cxt/any0.rtc");
    EXPECT_TRUE(CORBA::is_nil(none));
    EXPECT_EQ(std::vector<std::string>{"unknown error"}, mark.messages("StepwiseUtility"));
    NamedComponent reporter("host.host_cxt/reporter0.rtc");
    EXPECT_ANY_THROW(stepwise::notifyNoData(reporter));

    process->startNaming();
    stepwise::NamingBrowser* browser = stepwise::getNamingBrowser();
    ASSERT_NE(nullptr, browser);
    EXPECT_EQ(browser, stepwise::getNamingBrowser());
    EXPECT_TRUE(browser->browse("rtc").empty());
  }
} // namespace
