#ifndef RTCTL_DOTGRAPH_H
#define RTCTL_DOTGRAPH_H

#include <string>
#include <vector>

#include "rtctl/ComponentInfo.h"

namespace rtctl
{

  // A Graphviz DOT digraph of the components: one cluster per component
  // (labelled with its naming entry) holding a node per port, named by the
  // port's full name; one edge per connection, from the OutPort to the
  // InPort (undirected between other ports), labelled with the connection
  // name and its kind (formatConnectionKind), dashed for a pull
  // connection. A connection seen from both of its ends is drawn once; a peer port
  // of no listed component gets a node of its own.
  std::string formatDotGraph(const std::string& title,
                             const std::vector<ComponentInfo>& components);

} // namespace rtctl

#endif // RTCTL_DOTGRAPH_H
