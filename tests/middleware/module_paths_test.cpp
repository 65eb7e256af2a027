// The rules that turn a module name into the file to open and the init
// function to call.
#include "detail/ModulePaths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
  using RTC::detail::ModulePath;
  using RTC::detail::ModulePathRules;

  // Checks three steps on plain strings: deriving an init function's name, splitting a preload
  // entry and resolving a module name against the load path. No module file is needed, because
  // resolving asks a predicate whether a path is readable.
  TEST(ModulePaths, InitFunctionIsTheBaseNameUpToItsFirstDotWithInit)
  {
    // The folder goes first and the rest is cut at its first dot: rtc/libfoo-1.1.so gives libfoo-1
    // and then libfoo-1Init.
    const std::pair<const char*, const char*> cases[] = {
      {"ConsoleIn.so", "ConsoleInInit"},
      {"./ConsoleIn.so", "ConsoleInInit"},
      {"/opt/rtc/ConsoleIn.so", "ConsoleInInit"},
      {"rtc/libfoo-1.1.so", "libfoo-1Init"},
      {"Plain", "PlainInit"},
    };
    for (const auto& c : cases)
      EXPECT_EQ(c.second, RTC::detail::initFunctionName(c.first)) << c.first;
  }

  TEST(ModulePaths, PreloadEntryMayNameItsInitFunction)
  {
    RTC::detail::PreloadEntry named = RTC::detail::parsePreloadEntry("Mod.so(StartMod)");
    EXPECT_EQ("Mod.so", named.file);
    EXPECT_EQ("StartMod", named.initFunction);
    RTC::detail::PreloadEntry plain = RTC::detail::parsePreloadEntry("Mod.so");
    EXPECT_EQ("Mod.so", plain.file);
    // Empty means that the entry names no function.
    EXPECT_EQ("", plain.initFunction);
  }

  struct ResolveCase
  {
    const char* name;
    bool absolutePathAllowed;
    RTC::ReturnCode_t code;
    const char* path; // when resolved
  };

  TEST(ModulePaths, NamesResolveInLoadPathOrderWithinTheRules)
  {
    // The double slash comes from joining a folder that already ends in a slash, such as first/,
    // with another slash and the name. The strings must match exactly.
    const std::set<std::string> files = {"first//A.so", "second//A.so", "second//B.so", "/abs/C.so",
                                         "first//../up.so"};
    const auto readable = [&](const std::string& path) { return files.count(path) != 0; };
    // A.so is in both folders and the first wins. sub/../../up.so is refused because it climbs one
    // level above the folder, and the file URL is refused even where absolute paths are allowed.
    const ResolveCase cases[] = {
      {"A.so", false, RTC::RTC_OK, "first//A.so"},
      {"B.so", false, RTC::RTC_OK, "second//B.so"},
      {"/abs/C.so", true, RTC::RTC_OK, "/abs/C.so"},
      {"/abs/C.so", false, RTC::PRECONDITION_NOT_MET, ""},
      {"/abs/missing.so", true, RTC::BAD_PARAMETER, ""},
      {"../up.so", true, RTC::RTC_OK, "first//../up.so"},
      {"../up.so", false, RTC::PRECONDITION_NOT_MET, ""},
      {"sub/../../up.so", false, RTC::PRECONDITION_NOT_MET, ""},
      {"missing.so", true, RTC::BAD_PARAMETER, ""},
      {"", true, RTC::BAD_PARAMETER, ""},
      {"file:///abs/C.so", true, RTC::PRECONDITION_NOT_MET, ""},
    };
    for (const ResolveCase& c : cases)
      {
        ModulePathRules rules;
        rules.loadPath = {"first/", "second/"};
        rules.absolutePathAllowed = c.absolutePathAllowed;
        const ModulePath resolved = RTC::detail::resolveModulePath(c.name, rules, readable);
        EXPECT_EQ(c.code, resolved.code) << c.name << " abs " << c.absolutePathAllowed;
        EXPECT_EQ(c.path, resolved.path) << c.name;
        // A reason is given exactly when the name is not resolved.
        EXPECT_EQ(c.code == RTC::RTC_OK, resolved.reason.empty()) << c.name;
      }
  }
} // namespace
