// What the stepwise context's loop is waiting for, for its profile.
#ifndef STEPWISE_DETAIL_MEMBERCALLNOTE_H
#define STEPWISE_DETAIL_MEMBERCALLNOTE_H

#include "stepwise/StepwiseExecutionContext.h"

#include <string>

namespace RTC
{
  // Notes, for its lifetime, that the loop waits for the member `name` to
  // answer a call the loop makes itself; get_profile names a member that
  // holds the loop so for long.
  class StepwiseExecutionContext::MemberCallNote
  {
  public:
    MemberCallNote(StepwiseExecutionContext& context, const std::string& name);
    ~MemberCallNote();
    MemberCallNote(const MemberCallNote&) = delete;
    MemberCallNote& operator=(const MemberCallNote&) = delete;

  private:
    StepwiseExecutionContext& m_context;
  };
} // namespace RTC

#endif // STEPWISE_DETAIL_MEMBERCALLNOTE_H
