// Names of the shared-memory objects (/dev/shm) a test creates, so that
// none outlives its run unnoticed: a test removes what it made, and what a
// crashed test left behind is removed by the next test of that kind and
// listed by the run's own check (scripts/test).
#ifndef TEST_SUPPORT_TESTOBJECTS_H
#define TEST_SUPPORT_TESTOBJECTS_H

#include <string>

namespace test_support
{
  // The environment variable scripts/test sets to a number of its own run;
  // the objects of the run are named "r<number>_...".
  constexpr const char* testRunVariable = "FRAME_VIEW_TEST_RUN";

  // "[r<run>_]<tag>_<pid>", the name (or the stem of the names: append to
  // it) of the objects this test process makes for `tag`. The first call
  // for a tag removes the objects of that tag whose test process has gone,
  // whichever run made them; those of live processes are left alone.
  std::string testObjectName(const std::string& tag);
} // namespace test_support

using test_support::testObjectName;

#endif
