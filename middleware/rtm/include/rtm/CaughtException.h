// The text of the exception being handled, for the log line of a boundary
// that turns any exception into a return code (a component callback, a
// factory): nothing caught there is dropped without its name (an extension
// of this layer; OpenRTM-aist 1.1 has no such header).
#ifndef RTM_CAUGHTEXCEPTION_H
#define RTM_CAUGHTEXCEPTION_H

#include <string>

namespace RTC
{
  // A CORBA exception's name, a standard exception's what(), or "an unknown
  // exception" for anything else. Call only inside a catch handler.
  std::string caughtExceptionText();
} // namespace RTC

#endif // RTM_CAUGHTEXCEPTION_H
