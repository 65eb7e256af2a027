// Where the build puts the programs that tests start: the product's
// programs in bin/, the test hosts with the test programs in tests/bin/.
#ifndef TEST_SUPPORT_PATHS_H
#define TEST_SUPPORT_PATHS_H

#include <unistd.h>

#include <string>

namespace test_support
{
  // The built program `name`: a test program (TEST_BIN_DIR) when the build
  // has one of that name, else the product's (PROJECT_BIN_DIR), e.g.
  // binaryPath("test_rtc_host"), binaryPath("rtctl").
  inline std::string binaryPath(const std::string& name)
  {
    const std::string testProgram = std::string(TEST_BIN_DIR) + "/" + name;
    if (::access(testProgram.c_str(), X_OK) == 0)
      return testProgram;
    return std::string(PROJECT_BIN_DIR) + "/" + name;
  }
} // namespace test_support

using test_support::binaryPath;

#endif
