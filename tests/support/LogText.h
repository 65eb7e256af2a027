// Log text as the tests read it: the middleware's own decoration of a line
// (OpenRTM-aist 1.1 colours every line, in files as well) taken out, so
// that a check reads the same on either middleware.
#ifndef TEST_SUPPORT_LOGTEXT_H
#define TEST_SUPPORT_LOGTEXT_H

#include <regex>
#include <string>

namespace test_support
{
  // `text` without its terminal colour sequences (ESC [ ... m).
  inline std::string withoutColour(const std::string& text)
  {
    static const std::regex colour("\x1B\\[[0-9;]*m");
    return std::regex_replace(text, colour, "");
  }
} // namespace test_support

#endif
