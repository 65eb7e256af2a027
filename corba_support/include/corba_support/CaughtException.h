// The text of the exception being handled, for the log line of a boundary
// that turns any exception into a return code or a report: nothing caught
// there is dropped without its name.
#ifndef CORBA_SUPPORT_CAUGHTEXCEPTION_H
#define CORBA_SUPPORT_CAUGHTEXCEPTION_H

#include <string>

namespace corba_support
{
  // A CORBA exception's name, a standard exception's what(), or "an unknown
  // exception" for anything else. Call only inside a catch handler.
  std::string caughtExceptionText();
} // namespace corba_support

#endif // CORBA_SUPPORT_CAUGHTEXCEPTION_H
