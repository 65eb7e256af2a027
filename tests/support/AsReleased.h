// Runs a product program on the bundled layer behaving, where it does more
// than OpenRTM-aist 1.1.2, as 1.1.2 does: a static logger builds the
// manager, only SIGINT is handled, omniORB keeps its 2 MiB message limit,
// -h/--help/--version and an unreadable -f are not answered, a shut-down
// from inside the module-init function does not return, isNew() does not
// pull, log lines in files carry colour escapes. What the product
// must do itself shows so on the bundled layer too.
#ifndef TEST_SUPPORT_ASRELEASED_H
#define TEST_SUPPORT_ASRELEASED_H

#include "support/ChildProcess.h"

namespace test_support
{
  inline void runAsReleased(ChildOptions& options)
  {
    options.env["RTM_AS_RELEASED"] = "logger-creates-manager,sigint-only,default-message-limit,"
                                     "lenient-options,no-shutdown-in-init,isnew-local-only,"
                                     "coloured-log-files";
  }

  // The product's component hosts, which must behave the same on either
  // middleware (the generic host rtcd is the middleware's own).
  inline bool isProductHost(const std::string& program)
  {
    return program == "frame_viewComp" || program == "imgsend";
  }
} // namespace test_support

#endif
