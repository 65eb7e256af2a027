// The master's status check reads the members' states from their own
// contexts all at once, not one member after the other.
#include "stepwise_context_fixture.h"
#include "stepwise_servants.h"

#include <condition_variable>

namespace
{
  using namespace stepwise_context_test;

  const bool installed = (StepwiseManager::install(), true);

  // An own context whose state reads pass only when they overlap another
  // read: a read that finds another in progress, or sees one come in within
  // 250 ms, reports ACTIVE; a read alone reports INACTIVE. Reads of two
  // members made at once pass; reads made one after the other report both
  // members inactive every time, so such a master never steps.
  class OverlappingReadsContext : public stepwise_test::ProfiledContext
  {
  public:
    RTC::LifeCycleState get_component_state(RTC::LightweightRTObject_ptr) override
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      const long mine = ++m_arrivals;
      const bool overlapped = m_inProgress > 0;
      ++m_inProgress;
      m_arrived.notify_all();
      const bool paired =
        overlapped || m_arrived.wait_for(lock, 250ms, [&] { return m_arrivals > mine; });
      --m_inProgress;
      return paired ? RTC::ACTIVE_STATE : RTC::INACTIVE_STATE;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    long m_arrivals = 0;
    int m_inProgress = 0;
  };

  std::string waitingFor(RTC::StepwiseExecutionContext& ec)
  {
    RTC::ExecutionContextProfile_var profile = ec.get_profile();
    return NVUtil::toString(profile->properties, "WaitingFor");
  }

  TEST(StatusCheck, ReadsTheParticipantsStatesAtOnce)
  {
    stepwise_test::Served<OverlappingReadsContext> own(RTC::Manager::instance().getPOA());
    Probe master;
    Probe first;
    Probe second;
    RTC::ExecutionContextService_var ownRef = own.ref();
    first.comp().ownContextElsewhere(ownRef.in());
    second.comp().ownContextElsewhere(ownRef.in());
    RTC::StepwiseExecutionContextService_var service = master.service();
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(first.ref()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(second.ref()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().activate_component(master.ref()));
    EXPECT_TRUE(eventually([&] { return service->get_common_step_counter() > 20; }, 20s))
      << "status " << service->get_stepwise_status();
    EXPECT_GT(first.comp().count("execute"), 0);
    EXPECT_GT(second.comp().count("execute"), 0);
  }

  // The worker reads for the check; the profile names the member whose read
  // holds the check, and only while it does.
  TEST(StatusCheck, ProfileNamesTheMemberWhoseReadHoldsTheCheck)
  {
    stepwise_test::Served<stepwise_test::HeldReadsContext> own(RTC::Manager::instance().getPOA(),
                                                               10s);
    Probe master;
    Probe participant;
    RTC::ExecutionContextService_var ownRef = own.ref();
    participant.comp().ownContextElsewhere(ownRef.in());
    EXPECT_EQ("", waitingFor(master.ec()));
    ASSERT_EQ(RTC::RTC_OK, master.ec().add_component(participant.ref()));
    EXPECT_TRUE(eventually([&] { return waitingFor(master.ec()) == participant.namingName(); }));
    own->release();
    EXPECT_TRUE(eventually([&] { return waitingFor(master.ec()).empty(); }));
  }
} // namespace
