#pragma once

#include <ostream>

#include "detail/Session.h"

namespace rtctl {
namespace detail {

// Prints the entries of the naming context at path (or the one entry of a
// path that names an object), recursively with headings for "-R".
void listPath(Session& session, const ObjectPath& path, bool longFormat, bool recursive,
              std::ostream& out);

}  // namespace detail
}  // namespace rtctl
