// rtctl's data tools against running components: hz and echo on imgsend's
// images (inline and shared) and next to a TimedLong InPort, inject into
// that InPort, and dot's graph of a connected system parsed back.
#include "support/TestObjects.h"
#include "rtctl_runner.h"
#include "timedlong_system.h"

#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <set>
#include <sstream>

namespace
{
  using ::testing::HasSubstr;

  using DataTools = TimedLongSystem;

  TEST_F(DataTools, InjectSendsOneValueAndRefusesBadOnes)
  {
    rtctlSucceeds({"act", componentPath("TimedLongReceiver0")});
    // A negative number starts with a dash like an option does, yet it has to be taken as the
    // value.
    EXPECT_EQ("TimedLong sent to " + in() + "\n", rtctlSucceeds({"inject", in(), "-17"}));
    EXPECT_TRUE(receiver->waitForLine("received: -17", eventTimeout)) << receiver->text();

    // The text is refused by the type's conversion, and the message names both the type and the
    // offending text.
    const RtctlRun bad = runRtctl({"inject", in(), "seventeen"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("TimedLong: 'seventeen' is not an integer"));
    // Here the value is valid and the port is the mistake: data can be sent only into an InPort.
    const RtctlRun outPort = runRtctl({"inject", out(), "1"});
    EXPECT_EQ(outPort.status, 1);
    EXPECT_THAT(outPort.err, HasSubstr("is no InPort"));
    // Nothing of the tool's stays connected.
    EXPECT_THAT(rtctlSucceeds({"cat", componentPath("TimedLongReceiver0")}),
                HasSubstr("Connections: none"));
  }

  TEST_F(DataTools, HzAndEchoListenNextToAnInPortsSender)
  {
    // This is the user's own connection, which the tools must leave alone. The receiver is
    // activated before the sender, so it is ready when the first value comes.
    rtctlSucceeds({"con", out(), in()});
    rtctlSucceeds({"act", componentPath("TimedLongReceiver0")});
    rtctlSucceeds({"act", componentPath("TimedLongSender0")});

    // The count is a number of reports, not of samples: two lines are expected, and the second is
    // the one matched.
    const std::vector<std::string> reports =
      outputLines(rtctlSucceeds({"hz", in(), "--count", "2", "-w", "20"}));
    ASSERT_EQ(2u, reports.size());
    // The latency may carry a minus sign, while the rate, jitter and bandwidth may not.
    EXPECT_TRUE(std::regex_match(
      reports[1], std::regex("rate [0-9.]+ Hz  jitter [0-9.]+ ms  latency -?[0-9.]+ ms  "
                             "bandwidth [0-9.]+ MB/s  \\([0-9]+ samples\\)")))
      << reports[1];

    const std::vector<std::string> data = outputLines(rtctlSucceeds({"echo", "-c", "3", in()}));
    ASSERT_EQ(3u, data.size());
    // Starting from 0 also demands that the first value printed is above 0.
    long previous = 0;
    for (const std::string& datum : data)
      {
        std::smatch match;
        // Each line is a time stamp in seconds with nine decimals, a blank, and the value, which
        // is the only captured group.
        ASSERT_TRUE(std::regex_match(datum, match, std::regex("[0-9]+\\.[0-9]{9} ([0-9]+)")))
          << datum;
        // Values have to rise but need not follow one another directly, so a skipped sample does
        // not fail the test.
        EXPECT_GT(std::stol(match[1].str()), previous) << "the sender's counter, in order";
        previous = std::stol(match[1].str());
      }
    // The tool's connections are gone again: only the user's one stays.
    RTC::RTObject_var component =
      test_support::resolveComponent(naming, defaultComponentName("TimedLongSender0"));
    RTC::PortService_var port = test_support::portOf(component.in(), "out");
    // Polled, because the port may need a moment to drop the tool's connection after rtctl has
    // exited.
    EXPECT_TRUE(test_support::eventuallyFrom({sender.get()}, [&] {
      RTC::ConnectorProfileList_var held = port->get_connector_profiles();
      return held->length() == 1;
    }));
  }

  TEST_F(DataTools, DotDrawsTheComponentsPortsAndTheConnections)
  {
    // The first line printed is the connector's identifier, kept only for the failure message at
    // the end. With no output at(0) throws, which fails the test.
    const std::string connector =
      outputLines(rtctlSucceeds({"con", "-n", "counter", out(), in()})).at(0);
    // The ports are given in reverse order on purpose of the check below: the edge must still run
    // from the OutPort to the InPort.
    rtctlSucceeds({"con", "-n", "polled", in(), out(), "dataflow_type=pull"});
    const std::string graph = rtctlSucceeds({"dot", "/" + naming.address()});

    // Sets make the comparison independent of the order in which the graph lists its parts.
    std::set<std::string> clusters, nodes, edges;
    // The cluster pattern wants a semicolon right after the closing quote. Node and edge labels
    // are followed by a comma or a bracket, so they cannot be taken for clusters.
    const std::regex cluster("label=\"([^\"]*)\";"),
      node("^ *\"([^\"]*)\" \\[label=\"([^\"]*)\", shape=(\\w+)\\];"),
      edge("^ *\"([^\"]*)\" -> \"([^\"]*)\" \\[label=\"([^\"]*)\"(, style=dashed)?\\];");
    ASSERT_THAT(graph, ::testing::StartsWith("digraph \"/" + naming.address() + "\" {"));
    for (const std::string& line : outputLines(graph))
      {
        std::smatch match;
        // The fourth group is empty for a solid edge. A pull connection gives "... polled (pull,
        // corba_cdr), style=dashed", so the line style is compared together with the label.
        if (std::regex_search(line, match, edge))
          edges.insert(match[1].str() + " -> " + match[2].str() + " " + match[3].str() +
                       match[4].str());
        else if (std::regex_search(line, match, node))
          nodes.insert(match[1].str() + " " + match[2].str() + " " + match[3].str());
        else if (std::regex_search(line, match, cluster))
          clusters.insert(match[1].str());
      }
    EXPECT_EQ((std::set<std::string>{componentPath("TimedLongReceiver0"),
                                     componentPath("TimedLongSender0")}),
              clusters);
    EXPECT_EQ(
      (std::set<std::string>{"TimedLongReceiver0.in in larrow", "TimedLongSender0.out out rarrow"}),
      nodes);
    EXPECT_EQ((std::set<std::string>{
                "TimedLongSender0.out -> TimedLongReceiver0.in counter (push, corba_cdr, flush)",
                "TimedLongSender0.out -> TimedLongReceiver0.in polled (pull, corba_cdr), "
                "style=dashed"}),
              edges)
      << "one edge per connection, seen from both ends; connector " << connector << "\n"
      << graph;

    // A port is not something that can be drawn as a graph, and this counts as wrong usage: status
    // 2.
    const RtctlRun port = runRtctl({"dot", out()});
    EXPECT_EQ(port.status, 2);
  }

  // imgsend at a known rate: hz sees about that rate and a datum size that
  // matches the image; echo prints the image header of either transport.
  class ImageData : public ::testing::TestWithParam<bool>
  {
  };

  TEST_P(ImageData, HzAndEchoOnImgsend)
  {
    // The parameter chooses the transport; the rest of the run is the same for both, and only the
    // expected size and header differ.
    const bool shared = GetParam();
    NamingService naming;
    // The segment gets a name from testObjectName, and the header pattern below expects
    // "rtctl_data_" followed by digits.
    std::vector<std::string> flags = {"--size", "320x240",   "--fps",
                                      "20",     "--segment", testObjectName("rtctl_data")};
    if (shared)
      flags.push_back("--shared");
    test_support::ImageProgram imgsend =
      test_support::startImageComponent("imgsend", naming, "", flags, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(imgsend.component.in()));
    const std::string port = "/" + naming.address() + "/imgsend0.rtc:image";
    ASSERT_EQ(runRtctl({"act", "/" + naming.address() + "/imgsend0.rtc"}).status, 0);

    // Option forms are mixed here, a short one with a separate value and a long one with an equals
    // sign, so both spellings are exercised.
    const RtctlRun hz = runRtctl({"hz", port, "-c", "3", "--window=30"});
    ASSERT_EQ(hz.status, 0) << hz.err;
    std::smatch match;
    // The last report is used because its window has had the longest time to fill.
    const std::string last = outputLines(hz.out).back();
    ASSERT_TRUE(
      std::regex_search(last, match, std::regex("rate ([0-9.]+) Hz .* bandwidth ([0-9.]+) MB/s")))
      << last;
    const double rate = std::stod(match[1].str());
    // Loose: the sender paces itself at 20 per second.
    EXPECT_GT(rate, 5.0) << last;
    EXPECT_LT(rate, 40.0) << last;
    // A megabyte is 1e6 bytes here: 4.608 MB/s at 20 Hz gives 230400 bytes per datum, which is 320
    // x 240 pixels of 3 bytes.
    const double bytesPerDatum = std::stod(match[2].str()) * 1e6 / rate;
    // Shared data carries only a description of where the image lies, so it must stay tiny. Inline
    // data may differ from the pixel count by 5 percent, 11520 bytes, which leaves room for the
    // header fields.
    if (shared)
      EXPECT_LT(bytesPerDatum, 200.0) << "a shared image carries no pixels: " << last;
    else
      EXPECT_NEAR(320.0 * 240 * 3, bytesPerDatum, 320.0 * 240 * 3 * 0.05) << last;

    const RtctlRun echo = runRtctl({"echo", port, "--count", "2"});
    ASSERT_EQ(echo.status, 0) << echo.err;
    // Both forms state the full 230400 bytes, but only the shared one names a segment and an
    // object. The leading r-number of the segment name is optional.
    const std::regex header(
      shared
        ? "[0-9]+\\.[0-9]{9} 320x240 CV_8UC3 bpp 24 shared segment (r[0-9]+_)?rtctl_data_[0-9]+ "
          "object data_idx[0-9]+ length 230400"
        : "[0-9]+\\.[0-9]{9} 320x240 CV_8UC3 bpp 24 inline 230400 bytes");
    const std::vector<std::string> printed = outputLines(echo.out);
    ASSERT_EQ(2u, printed.size()) << echo.out;
    for (const std::string& line : printed)
      EXPECT_TRUE(std::regex_match(line, header)) << line;
    EXPECT_TRUE(
      test_support::eventuallyFrom({&imgsend}, [&] { return imgsend.connections() == 0; }))
      << "the tool's connections are dropped when it ends";
    // Ends the program while the naming service still exists, so it can take its name back on the
    // way out.
    imgsend.process->signal(SIGTERM);
    imgsend.process->waitExit(std::chrono::seconds(20));
  }

  INSTANTIATE_TEST_SUITE_P(Transports, ImageData, ::testing::Values(false, true),
                           [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the cases readable names, such as
                             // Transports/ImageData.HzAndEchoOnImgsend/shared, in place of an
                             // index.
                             return info.param ? "shared" : "inline";
                           });
} // namespace
