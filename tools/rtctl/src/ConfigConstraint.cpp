/*
 * Checks a configuration value against a constraint of the form "(item,item)", where items are
 * shell patterns; an empty result means no objection.
 */
#include "rtctl/ConfigConstraint.h"

#include "rtctl/ValueList.h"

#include <fnmatch.h>

namespace rtctl
{
  namespace
  {

    bool admits(const std::string& items, const std::string& value)
    {
      const std::string wanted = lowerTrimmed(value);
      for (const std::string& item : listItems(items))
        if (!item.empty() && ::fnmatch(item.c_str(), wanted.c_str(), 0) == 0)
          return true;
      return false;
    }

  } // namespace

  std::string constraintRefusal(const std::string& constraint, const std::string& value)
  {
    const std::string form = lowerTrimmed(constraint);
    // Any other form of constraint is not judged here, so every value passes. "()" does have this
    // form but holds no item, so it refuses every value.
    if (form.size() < 2 || form.front() != '(' || form.back() != ')')
      return {};
    if (admits(form.substr(1, form.size() - 2), value))
      return {};
    return "not one of " + constraint;
  }

} // namespace rtctl
