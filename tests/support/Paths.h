// Where the build puts the programs that tests start.
#ifndef TEST_SUPPORT_PATHS_H
#define TEST_SUPPORT_PATHS_H

#include <string>

namespace test_support
{
  // PROJECT_BIN_DIR + "/" + name, e.g. binaryPath("test_rtc_host").
  inline std::string binaryPath(const std::string& name)
  {
    return std::string(PROJECT_BIN_DIR) + "/" + name;
  }
} // namespace test_support

using test_support::binaryPath;

#endif
