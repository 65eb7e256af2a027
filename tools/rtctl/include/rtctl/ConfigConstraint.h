#ifndef RTCTL_CONFIGCONSTRAINT_H
#define RTCTL_CONFIGCONSTRAINT_H

#include <string>

namespace rtctl
{

  // The hidden configuration set in which a component publishes what each
  // of its parameters accepts ("conf.__constraints__.<name>" in its profile).
  constexpr const char* constraintSetId = "__constraints__";

  // Whether a parameter's constraint admits a value. The form checked is an
  // enumeration "(a, b, c)", its items compared without case and blanks
  // around them, an item with '*', '?' or '[' being a shell pattern
  // ("[0-9]*x[0-9]*"). Empty when the value is admitted or the constraint is
  // of another form (a range, none); otherwise "not one of <constraint>".
  std::string constraintRefusal(const std::string& constraint, const std::string& value);

} // namespace rtctl

#endif // RTCTL_CONFIGCONSTRAINT_H
