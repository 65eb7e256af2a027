#include <gtest/gtest.h>

#include "rtctl/DotGraph.h"

namespace
{

  rtctl::ComponentInfo component(const std::string& name, const std::string& port,
                                 const char* portType,
                                 std::vector<rtctl::ConnectionInfo> connections)
  {
    rtctl::ComponentInfo info;
    info.name = name;
    info.ports = {{port, {{"port.port_type", portType}}, std::move(connections)}};
    return info;
  }

  // A push and a pull connection between the same two ports are two edges
  // that tell their data flow, interface and subscription apart; each is
  // drawn once although both of its ends list it.
  TEST(DotGraph, TellsConnectionsBetweenTheSamePortsApart)
  {
    const rtctl::ConnectionInfo push{"c-1", "out_in", {"R0.in"}, "push", "corba_cdr", "new"};
    const rtctl::ConnectionInfo pull{"c-2", "out_in", {"R0.in"}, "pull", "corba_cdr", "flush"};
    rtctl::ConnectionInfo pushSeenFromIn = push, pullSeenFromIn = pull;
    pushSeenFromIn.peers = pullSeenFromIn.peers = {"S0.out"};
    const std::string graph = rtctl::formatDotGraph(
      "/ns", {component("S0.rtc", "S0.out", "DataOutPort", {push, pull}),
              component("R0.rtc", "R0.in", "DataInPort", {pushSeenFromIn, pullSeenFromIn})});
    EXPECT_NE(std::string::npos,
              graph.find("  \"S0.out\" -> \"R0.in\" [label=\"out_in (push, corba_cdr, new)\"];\n"))
      << graph;
    EXPECT_NE(std::string::npos,
              graph.find("  \"S0.out\" -> \"R0.in\" [label=\"out_in (pull, corba_cdr)\", "
                         "style=dashed];\n"))
      << graph;
    std::size_t edges = 0;
    for (std::size_t at = graph.find(" -> "); at != std::string::npos;
         at = graph.find(" -> ", at + 1))
      ++edges;
    EXPECT_EQ(2u, edges) << graph;
  }

} // namespace
