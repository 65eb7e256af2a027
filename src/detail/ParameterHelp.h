// The part of a component host's --help text (and so of its man page) that
// lists the component's configuration parameters, written from the profile
// the component type is registered with: every parameter of its set
// "default" with its default value and the values it accepts, so that the
// text follows the profile whenever a parameter is added or changed.
#ifndef FRAMEVIEW_DETAIL_PARAMETERHELP_H
#define FRAMEVIEW_DETAIL_PARAMETERHELP_H

#include <coil/Properties.h>

#include <map>
#include <string>

namespace frameview
{
  namespace detail
  {
    // One entry per key of "conf.default" in `profile`, in the profile's
    // order: the name, its one-line meaning from `meanings` (none when it
    // has none there), its default, and its "conf.__constraints__" entry
    // ("any text" without one). The heading names the -o key that sets a
    // parameter, from the profile's category and type name.
    std::string parameterHelp(const coil::Properties& profile,
                              const std::map<std::string, std::string>& meanings);
  } // namespace detail
} // namespace frameview

#endif // FRAMEVIEW_DETAIL_PARAMETERHELP_H
