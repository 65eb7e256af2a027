#ifndef RTCTL_DETAIL_STEPPEERS_H
#define RTCTL_DETAIL_STEPPEERS_H

#include <string>
#include <vector>

#include "detail/Session.h"

namespace rtctl
{
  namespace detail
  {

    // What the members of a stepwise system are to each other, as seen from
    // one name server: a member's state in its own context, and which masters
    // step a component.

    // The life-cycle state of the component bound under the naming name (a
    // path relative to the server's root, as a context's member list names
    // it) in its first owned context, as "rtctl ls -l" names states; "Unknown"
    // when the name is unbound, the component owns no context or does not
    // answer.
    std::string memberState(Session& session, const NameServerAddress& server,
                            const std::string& namingName);

    // The paths of the components, bound anywhere below the server's root,
    // whose first owned context is a stepwise master (profile property
    // "IsMaster" = "True", as the participants themselves look for their
    // master) with a member of the naming name `memberName`; in browse order.
    // Entries that cannot be read are passed over.
    std::vector<std::string> mastersStepping(Session& session, const NameServerAddress& server,
                                             const std::string& memberName);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_STEPPEERS_H
