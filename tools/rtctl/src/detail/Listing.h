#ifndef RTCTL_DETAIL_LISTING_H
#define RTCTL_DETAIL_LISTING_H

#include <ostream>

#include "detail/Session.h"

namespace rtctl
{
  namespace detail
  {

    // Prints the entries of the naming context at path (or the one entry of a
    // path that names an object), recursively with headings for "-R"; with
    // clean, the stale names listed are unbound afterwards.
    void listPath(Session& session, const ObjectPath& path, bool longFormat, bool recursive,
                  bool clean, std::ostream& out);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_LISTING_H
