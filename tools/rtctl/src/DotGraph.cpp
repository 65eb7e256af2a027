/*
 * Renders inspected components as the text of one Graphviz digraph, without any remote call. The
 * port types are gathered first. Then each component becomes a subgraph holding its ports as
 * nodes, and the connections met on the way are collected by connector id. Edges are written last,
 * after nodes for the ends that belong to no given component, so the collecting pass must finish
 * before either step.
 */
#include "rtctl/DotGraph.h"

#include <map>
#include <set>
#include <sstream>

#include "rtctl/Format.h"
#include "rtctl/PortProperties.h"

namespace rtctl
{
  namespace
  {

    // A DOT string: quoted, with '"' and '\' escaped and line breaks removed.
    std::string dotString(const std::string& text)
    {
      std::string out = "\"";
      for (const char c : text)
        {
          // A backslash goes before the character it protects, so a"b is written as a\"b inside
          // the quotes.
          if (c == '"' || c == '\\')
            out += '\\';
          // A line break becomes a space, so the words around it stay apart.
          out += (c == '\n' || c == '\r') ? ' ' : c;
        }
      return out + "\"";
    }

    struct Edge
    {
      std::string from;
      std::string to;
      std::string label;
      bool directed;
      bool pulled;
    };

  } // namespace

  std::string formatDotGraph(const std::string& title, const std::vector<ComponentInfo>& components)
  {
    std::ostringstream dot;
    dot << "digraph " << dotString(title) << " {\n  rankdir=LR;\n  node [shape=box];\n";
    std::map<std::string, std::string> portTypes; // full port name -> port.port_type
    for (const ComponentInfo& component : components)
      for (const PortInfo& port : component.ports)
        portTypes[port.name] = propertyValue(port.properties, keys::portType);

    // Both ports of a connection report it under the same id; the map keeps the first report, so
    // it is drawn once.
    std::map<std::string, Edge> edges; // by connector id
    for (std::size_t c = 0; c < components.size(); ++c)
      {
        const ComponentInfo& component = components[c];
        dot << "  subgraph " << dotString("m_cluster" + std::to_string(c))
            << " {\n    label=" << dotString(component.name) << ";\n";
        for (const PortInfo& port : component.ports)
          {
            const std::string& type = portTypes[port.name];
            const char* shape = type == port_types::dataOut  ? "rarrow"
                                : type == port_types::dataIn ? "larrow"
                                                             : "box";
            dot << "    " << dotString(port.name)
                << " [label=" << dotString(shortPortName(port.name)) << ", shape=" << shape
                << "];\n";
            for (const ConnectionInfo& connection : port.connections)
              for (const std::string& peer : connection.peers)
                {
                  if (edges.count(connection.id))
                    continue;
                  // Data runs from out-port to in-port whichever side is met first. An in-port b
                  // with peer a is stored as a -> b. A port that is neither kind gives an edge
                  // without an arrowhead.
                  const bool inward = type == port_types::dataIn;
                  const bool directed = inward || type == port_types::dataOut;
                  edges[connection.id] = {inward ? peer : port.name, inward ? port.name : peer,
                                          connection.name + " (" +
                                            formatConnectionKind(connection) + ")",
                                          directed, connection.dataflowType == "pull"};
                }
          }
        dot << "  }\n";
      }
    // Ends outside the given components get a plain node, once per name. Peers that were reported
    // under the same placeholder name therefore share one node.
    std::set<std::string> foreign;
    for (const auto& entry : edges)
      for (const std::string& end : {entry.second.from, entry.second.to})
        if (!portTypes.count(end) && foreign.insert(end).second)
          dot << "  " << dotString(end) << ";\n";
    for (const auto& entry : edges)
      {
        const Edge& edge = entry.second;
        dot << "  " << dotString(edge.from) << " -> " << dotString(edge.to)
            << " [label=" << dotString(edge.label) << (edge.directed ? "" : ", dir=none")
            << (edge.pulled ? ", style=dashed" : "") << "];\n";
      }
    dot << "}\n";
    return dot.str();
  }

} // namespace rtctl
