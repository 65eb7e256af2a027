// rtctl's recordings of running ports: what record writes is what info and
// echo read back, and what the MCAP project's own reader finds; a recording
// killed mid-way is recovered; bad command lines are refused.
#include "support/TestObjects.h"
#include "rtctl_runner.h"
#include "timedlong_system.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ImageProcesses.h"
#include "support/NamingService.h"
#include "support/TestHost.h"

#include "rtctl/DataCodec.h"
#include "rtctl/Mcap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace
{
  using ::testing::HasSubstr;

  // Path for a test's recording. Tests pass different tags, so that one's file is not another's;
  // the two runs of the image test share theirs.
  std::string recordingPath(const std::string& tag)
  {
    return "/tmp/" + testObjectName(tag) + ".mcap";
  }

  // Deletes the file when the scope ends, also when a failed ASSERT returns early. A file that was
  // never written is fine, as the result of remove() is ignored. Declared before the processes
  // that use the file, it is destroyed after them.
  struct RemovedAtEnd
  {
    ~RemovedAtEnd() { std::remove(path.c_str()); }
    std::string path;
  };

  // What the MCAP project's reader found in a file: its one JSON line, or
  // the failure it named.
  struct ReaderVerdict
  {
    // True only when the reader ended in time with status 0; text then holds its output, otherwise
    // the reason it failed.
    bool ok = false;
    std::string text;
  };

  // Runs the check.js script under node as a second opinion that shares no code with rtctl's own
  // reader. A machine without the reader gets a failing verdict saying what to install, so the
  // tests fail there instead of passing unchecked.
  ReaderVerdict readWithMcapLibrary(const std::string& file)
  {
    if (std::string(MCAP_READER_DIR).empty())
      return {false, "node and npm are needed to run the MCAP reader: install nodejs and npm"};
    ChildOptions options;
    options.args = {std::string(MCAP_READER_DIR) + "/check.js", file};
    ChildProcess node(NODE_PROGRAM, options);
    // Empty when node has not ended within the minute, so the status is tested before it is
    // dereferenced below.
    const boost::optional<int> status = node.waitExit(std::chrono::seconds(60));
    const std::string out = node.text(ChildProcess::Stream::Stdout);
    return {status && *status == 0, status && *status == 0 ? out : node.report()};
  }

  using Recording = TimedLongSystem;

  TEST_F(Recording, RecordedDataAreReadBackByInfoEchoAndTheMcapLibrary)
  {
    RemovedAtEnd file{recordingPath("rtctl_record")};
    // The sender must be active first: record ends only when its 20 data have come.
    rtctlSucceeds({"act", componentPath("TimedLongSender0")});
    const std::string recorded = rtctlSucceeds({"record", "-o", file.path, "--count", "20", out()});
    EXPECT_TRUE(
      std::regex_match(recorded, std::regex("recorded 20 data of 1 port into " + file.path +
                                            " \\([0-9.]+ MiB, 0 dropped\\)\n")))
      << recorded;

    const std::string info = rtctlSucceeds({"info", file.path});
    EXPECT_THAT(info, HasSubstr("messages:    20\n"));
    EXPECT_THAT(info, HasSubstr("(1) " + out() + "  20 msgs"));
    EXPECT_THAT(info, HasSubstr("RTC::TimedLong [omgidl]  cdr"));
    // No -z was given, so this also fixes zstd as the default compression; the killed recording
    // below asks for none.
    EXPECT_THAT(info, HasSubstr("compression: zstd [1/1 chunks]"));
    EXPECT_THAT(info, HasSubstr("summary:     complete"));

    // The sender's counter in order, as echo prints a port. Under
    // subscription "new" a sender skips what a slow recorder has not taken
    // yet, so the counter may jump; it never goes back or repeats.
    const std::vector<std::string> data = outputLines(rtctlSucceeds({"echo", file.path}));
    // Stops here on a wrong number, so that the loop below can't pass on an empty list.
    ASSERT_EQ(20u, data.size());
    // Below the lowest counter the pattern admits, so a first datum of 0 passes the strict
    // comparison.
    long previous = -1;
    for (const std::string& datum : data)
      {
        // A line is seconds with nine decimals, a blank and the value: "12.000000005 7" yields "7"
        // as the counter.
        std::smatch match;
        ASSERT_TRUE(std::regex_match(datum, match, std::regex("[0-9]+\\.[0-9]{9} ([0-9]+)")))
          << datum;
        EXPECT_GT(std::stol(match[1].str()), previous);
        previous = std::stol(match[1].str());
      }
    EXPECT_EQ(5u, outputLines(rtctlSucceeds({"echo", "-c", "5", file.path})).size());

    const ReaderVerdict verdict = readWithMcapLibrary(file.path);
    ASSERT_TRUE(verdict.ok) << verdict.text;
    // The JSON is matched as text, so the order of its fields in check.js matters as well as their
    // values.
    EXPECT_THAT(
      verdict.text,
      HasSubstr("\"library\":\"rtctl\",\"messages\":20,\"chunks\":1,\"compression\":[\"zstd\"]"));
    EXPECT_THAT(verdict.text, HasSubstr("\"topic\":\"" + out() + "\",\"messageEncoding\":\"cdr\""));
    EXPECT_THAT(verdict.text, HasSubstr("\"data_type\":\"IDL:RTC/TimedLong:1.0\""));
    EXPECT_THAT(verdict.text,
                HasSubstr("\"schemaName\":\"RTC::TimedLong\",\"schemaEncoding\":\"omgidl\""));
  }

  TEST_F(Recording, ARecordingKilledMidwayIsRecoveredUpToItsLastChunk)
  {
    RemovedAtEnd file{recordingPath("rtctl_killed")};
    rtctlSucceeds({"act", componentPath("TimedLongSender0")});
    ChildOptions options;
    // Without compression, info names the chunks "none [N/", which the pattern in the wait below
    // looks for.
    options.args = {"record", "-o", file.path, "-z", "none", out()};
    // Keeps a name server set in the environment of whoever runs the tests from reaching the
    // child.
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess recorder(binaryPath("rtctl"), options);
    // Chunks are written once a second: wait for two.
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&recorder},
      [&] {
        // Reads the file while the recorder is still writing it. A run of info that fails counts
        // as "not yet" and is tried again; "none [2/" is the first count that ends the wait.
        const RtctlRun info = runRtctl({"info", file.path});
        std::smatch match;
        return info.status && *info.status == 0 &&
               std::regex_search(info.out, match, std::regex("none \\[([0-9]+)/")) &&
               std::stoi(match[1]) >= 2;
      }))
      << recorder.report();
    // SIGKILL can't be caught, so the recorder gets no chance to write the summary. Any signal it
    // can handle might let it finish the file.
    recorder.signal(SIGKILL);
    // The recorder has to be gone before the file is examined, or it could still grow between the
    // checks.
    recorder.waitExit(std::chrono::seconds(10));

    // info still succeeds on a cut file and names the command that repairs it.
    const std::string cut = rtctlSucceeds({"info", file.path});
    EXPECT_THAT(cut,
                HasSubstr("summary:     missing: the file was cut short (rtctl record --recover " +
                          file.path + ")"));
    // The verdict is also false when node is missing; the same reader accepting the file after the
    // recovery is what rules that out.
    ASSERT_FALSE(readWithMcapLibrary(file.path).ok) << "a file without its summary";

    // Recovery works in place: the same path is read again afterwards. At least one datum must
    // have been kept, while the dropped bytes may be 0, as the kill can fall right after a chunk.
    const std::string recovered = rtctlSucceeds({"record", "--recover", file.path});
    EXPECT_TRUE(
      std::regex_match(recovered, std::regex("recovered " + file.path +
                                             ": [1-9][0-9]* data in [0-9]+ chunks kept, [0-9]+ "
                                             "bytes after the last complete chunk dropped\n")))
      << recovered;
    EXPECT_THAT(rtctlSucceeds({"info", file.path}), HasSubstr("summary:     complete"));
    const ReaderVerdict verdict = readWithMcapLibrary(file.path);
    EXPECT_TRUE(verdict.ok) << verdict.text;
    // Recovering a second time is harmless: a complete file is recognised and the command still
    // succeeds.
    EXPECT_EQ(file.path + " is complete: nothing to recover\n",
              rtctlSucceeds({"record", "--recover", file.path}));
  }

  TEST_F(Recording, BadCommandLinesAndFilesAreRefusedNamingWhatIsWrong)
  {
    RemovedAtEnd notMcap{recordingPath("rtctl_not_mcap")};
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // rtctl opens it. The file is readable but of another format, which must be told apart from
    // one that can't be opened.
    std::ofstream(notMcap.path) << "hello\n";
    const struct
    {
      std::vector<std::string> args;
      // 2 for a command line that is wrong in itself, 1 for one that is well formed but fails on a
      // file.
      int status;
      const char* message;
    } cases[] = {
      {{"record"}, 2, "record: "},
      {{"record", "-d", "0", out()}, 2, "--duration needs a positive number of seconds, not '0'"},
      {{"record", "-z", "lz5", out()}, 2, "--compression is zstd or none, not 'lz5'"},
      {{"record", "--recover", "a.mcap", "b.mcap"},
       2,
       "--recover takes one FILE and no other option"},
      {{"record", "-o", "/nonexistent/dir/x.mcap", "-c", "1", out()},
       1,
       "/nonexistent/dir/x.mcap: cannot be written"},
      {{"info", "/nonexistent/x.mcap"}, 1, "/nonexistent/x.mcap: cannot be read"},
      {{"info", notMcap.path}, 1, "is not an MCAP file"},
      {{"echo", notMcap.path}, 1, "is not an MCAP file"},
    };
    for (const auto& c : cases)
      {
        const RtctlRun run = runRtctl(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.message << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
      }
    // A refused output leaves the sender with no connection of the tool's.
    RTC::RTObject_var component =
      test_support::resolveComponent(naming, defaultComponentName("TimedLongSender0"));
    // The port is asked directly over CORBA, so this check does not depend on what rtctl would
    // print about it.
    RTC::PortService_var port = test_support::portOf(component.in(), "out");
    // Polled, since the port may need a moment to drop the connection. The _var frees the list of
    // each call.
    EXPECT_TRUE(test_support::eventually([&] {
      RTC::ConnectorProfileList_var held = port->get_connector_profiles();
      return held->length() == 0;
    }));
  }

  TEST_F(Recording, PlayedDataReachTheInPortAsTheyWereRecorded)
  {
    RemovedAtEnd file{recordingPath("rtctl_play")};
    rtctlSucceeds({"act", componentPath("TimedLongSender0")});
    rtctlSucceeds({"record", "-o", file.path, "-c", "10", out()});
    // Stops the sender, so that what the receiver gets from here on comes from play.
    rtctlSucceeds({"deact", componentPath("TimedLongSender0")});
    std::vector<std::string> recorded;
    // Drops the time stamp and keeps the value: "12.000000005 7" becomes "7", the form in which
    // the receiver prints it.
    for (const std::string& line : outputLines(rtctlSucceeds({"echo", file.path})))
      recorded.push_back(line.substr(line.find(' ') + 1));
    ASSERT_EQ(10u, recorded.size());

    rtctlSucceeds({"act", componentPath("TimedLongReceiver0")});
    // The OUT=IN form: the recorded channel is named by the path of the OutPort it came from, and
    // the data go to the InPort after the '='.
    EXPECT_EQ("played 10 data of 1 channel from " + file.path + "\n",
              rtctlSucceeds({"play", "--rate", "0.1", file.path, out() + "=" + in()}))
      << "played ten times slower than recorded, so that a loaded machine's receiver reads each";
    for (const std::string& value : recorded)
      EXPECT_TRUE(receiver->waitForLine("received: " + value, eventTimeout)) << value << "\n"
                                                                             << receiver->text();
    // At a hundred times the recorded speed only the summary is checked, not what the receiver
    // read.
    EXPECT_EQ("played 10 data of 1 channel from " + file.path + "\n",
              rtctlSucceeds({"play", "-r", "100", "-t", "0", "-k", out(), file.path, in()}))
      << "the form with a single InPort";
    // Nothing to play is a success with a count of 0, not an error.
    EXPECT_EQ("played 0 data of 1 channel from " + file.path + "\n",
              rtctlSucceeds({"play", "--start", "1000", file.path, in()}))
      << "a start past the end";

    // --loop plays the file again and again until Ctrl-C.
    ChildOptions options;
    options.args = {"play", "--loop", "-r", "2", file.path, in()};
    options.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess looping(binaryPath("rtctl"), options);
    // Compares whole lines, so that "received: 1" is not counted in "received: 12".
    const auto timesReceived = [&](const std::string& value) {
      std::size_t count = 0;
      for (const std::string& line : outputLines(receiver->text()))
        count += line == "received: " + value ? 1 : 0;
      return count;
    };
    // The receiver's output still holds the earlier plays, so only the growth from here counts.
    // Two more sightings of the last value stand for two rounds of the file, 2 x 10 data, which is
    // where the 20 expected of the summary comes from.
    const std::size_t before = timesReceived(recorded.back());
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&looping}, [&] { return timesReceived(recorded.back()) >= before + 2; }))
      << looping.report();
    // The signal Ctrl-C sends. The player must end normally on it, with status 0 and its summary
    // on stdout.
    looping.signal(SIGINT);
    ASSERT_EQ(looping.waitExit(std::chrono::seconds(20)), 0) << looping.report();
    std::smatch played;
    const std::string summary = looping.text(ChildProcess::Stream::Stdout);
    ASSERT_TRUE(
      std::regex_match(summary, played, std::regex("played ([0-9]+) data of 1 channel from .*\n")))
      << summary;
    EXPECT_GE(std::stoul(played[1].str()), 20u);

    const struct
    {
      std::vector<std::string> args;
      int status;
      // A std::string, unlike the table of the test above, because some messages are put together
      // from paths at run time; a plain pointer into such a temporary would dangle.
      std::string message;
    } cases[] = {
      {{"play", "-r", "0", file.path, in()}, 2, "--rate needs a positive number, not '0'"},
      {{"play", "-t", "-1", file.path, in()}, 2, "--start needs a non-negative number, not '-1'"},
      {{"play", file.path, "nowhere=" + in()}, 1, file.path + " plays no channel 'nowhere'"},
      {{"play", file.path}, 2, "channel '" + out() + "' has no InPort to play to"},
      {{"play", "-k", "other", file.path, in()}, 1, file.path + " has no channel 'other'"},
      {{"play", file.path, out()}, 1, "is no InPort"},
    };
    // The messages are matched as parts of stderr, so the rows hold only the words that tell one
    // refusal from another.
    for (const auto& c : cases)
      {
        const RtctlRun run = runRtctl(c.args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
      }
  }

  // Images sent inline and through shared memory alike are recorded with
  // their pixels, so that the file stands alone.
  class ImageRecording : public ::testing::TestWithParam<bool>
  {
  };

  TEST_P(ImageRecording, ImagesAreRecordedWithTheirPixels)
  {
    NamingService naming;
    RemovedAtEnd file{recordingPath("rtctl_images")};
    std::vector<std::string> flags = {"--size", "320x240",   "--fps",
                                      "20",     "--segment", testObjectName("rtctl_rec")};
    // The parameter chooses the transport: true sends the images through shared memory, false
    // inline.
    if (GetParam())
      flags.push_back("--shared");
    test_support::ImageProgram imgsend =
      test_support::startImageComponent("imgsend", naming, "", flags, "imgsend0.rtc");
    ASSERT_FALSE(CORBA::is_nil(imgsend.component.in()));
    const std::string port = "/" + naming.address() + "/imgsend0.rtc:image";
    // The image sender is activated before recording, as record waits for its 5 images.
    ASSERT_EQ(runRtctl({"act", "/" + naming.address() + "/imgsend0.rtc"}).status, 0);

    const RtctlRun record = runRtctl({"record", "-o", file.path, "-c", "5", port});
    ASSERT_EQ(record.status, 0) << record.err;
    const RtctlRun echo = runRtctl({"echo", file.path});
    ASSERT_EQ(echo.status, 0) << echo.err;
    const std::vector<std::string> printed = outputLines(echo.out);
    ASSERT_EQ(5u, printed.size()) << echo.out;
    // The same line is expected for both transports: "inline" and 320 x 240 x 3 = 230400 bytes
    // show that the pixels themselves are in the file, not a reference to a shared segment.
    for (const std::string& line : printed)
      EXPECT_TRUE(std::regex_match(
        line, std::regex("[0-9]+\\.[0-9]{9} 320x240 CV_8UC3 bpp 24 inline 230400 bytes")))
        << line;
    const ReaderVerdict verdict = readWithMcapLibrary(file.path);
    ASSERT_TRUE(verdict.ok) << verdict.text;
    EXPECT_THAT(verdict.text,
                HasSubstr("\"schemaName\":\"RTC::Timed_cvMat\",\"schemaEncoding\":\"omgidl\""));
    EXPECT_THAT(verdict.text, HasSubstr("\"messages\":5"));
    imgsend.process->signal(SIGTERM);
    imgsend.process->waitExit(std::chrono::seconds(20));
  }

  INSTANTIATE_TEST_SUITE_P(Transports, ImageRecording, ::testing::Values(false, true),
                           [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two runs, so that a failure shows the transport instead
                             // of an index.
                             return info.param ? "shared" : "inline";
                           });

  // A stepwise viewer whose context becomes the master of the player: each
  // step of the master shows the next recorded image.
  TEST(SteppedPlayback, OneRecordedImagePerStepOfTheMaster)
  {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb when there is none)";
    NamingService naming;
    RemovedAtEnd file{recordingPath("rtctl_stepped")};
    const std::string root = "/" + naming.address() + "/";
    {
      // This block makes the recording and ends the image sender before the viewer starts. At 200
      // images a second, 100 of them take about half a second.
      test_support::ImageProgram imgsend = test_support::startImageComponent(
        "imgsend", naming, "",
        {"--size", "64x48", "--fps", "200", "--segment", testObjectName("rtctl_step")},
        "imgsend0.rtc");
      ASSERT_FALSE(CORBA::is_nil(imgsend.component.in()));
      ASSERT_EQ(runRtctl({"act", root + "imgsend0.rtc"}).status, 0);
      const RtctlRun record =
        runRtctl({"record", "-o", file.path, "-c", "100", root + "imgsend0.rtc:image"});
      ASSERT_EQ(record.status, 0) << record.err;
      imgsend.process->signal(SIGTERM);
      imgsend.process->waitExit(std::chrono::seconds(20));
    }

    // With the stepwise context the viewer executes only when told to, which makes the steps
    // countable. The naming format binds it directly below the root as frame_view0.rtc, the name
    // the rest of the test uses.
    ChildOptions viewerOptions;
    for (const std::string& option :
         {std::string("corba.endpoint:127.0.0.1:"), std::string("naming.formats:%n.rtc"),
          std::string("exec_cxt.periodic.type:StepwiseExecutionContext"),
          "corba.nameservers:" + naming.address()})
      viewerOptions.args.insert(viewerOptions.args.end(), {"-o", option});
    ChildProcess viewer(binaryPath("frame_viewComp"), viewerOptions);
    const std::string master = root + "frame_view0.rtc";
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&viewer}, [&] { return naming.isBound("frame_view0.rtc"); }))
      << viewer.report();

    ChildOptions playOptions;
    playOptions.args = {"play", "--step", master, file.path, master + ":image"};
    playOptions.unsetEnv = {"RTCTL_NAMESERVER"};
    ChildProcess player(binaryPath("rtctl"), playOptions);
    // Asks afresh at each call, since the members of the master change while the test runs.
    const auto status = [&] { return runRtctl({"step", "status", master}).out; };
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&player, &viewer},
      [&] {
        // The player takes part under a name ending in its process id, which tells it from the
        // second player later on. Stepping before it has joined would use up steps that show no
        // image.
        return status().find("rtctl_play" + std::to_string(player.pid())) != std::string::npos;
      }))
      << player.report();
    // The master is paused before the viewer is activated and the context reset, so that the run
    // below starts from a known state with the player already a member.
    ASSERT_EQ(runRtctl({"step", "pause", master}).status, 0);
    ASSERT_EQ(runRtctl({"act", master}).status, 0);
    ASSERT_EQ(runRtctl({"step", "reset", master}).status, 0);

    // The player leaves the master after the step of its last datum, which
    // then has no member left: the run is not waited for.
    const RtctlRun run = runRtctl({"step", "run", "100", master});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(player.waitExit(std::chrono::seconds(60)), 0) << player.report();
    // 100 data in 100 steps: one image for each step, none skipped and none doubled.
    EXPECT_EQ("played 100 data of 1 channel from " + file.path +
                " in 100 steps of execution context 0 of " + master + "\n",
              player.text(ChildProcess::Stream::Stdout));
    const std::string after = status();
    EXPECT_TRUE(std::regex_search(after, std::regex("Common counter +101\n"))) << after;
    EXPECT_EQ(std::string::npos, after.find("rtctl_play"))
      << "the player has left the master: " << after;

    // A player whose master goes away ends, naming it, instead of waiting
    // for steps that never come.
    ChildProcess orphan(binaryPath("rtctl"), playOptions);
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&orphan, &viewer},
      [&] {
        // It must have joined before the viewer is killed; otherwise the test would show a failure
        // to reach the master, not the loss of it.
        return status().find("rtctl_play" + std::to_string(orphan.pid())) != std::string::npos;
      }))
      << orphan.report();
    // SIGKILL leaves the viewer no chance to tell the player that it is going, so the player has
    // to notice the silence itself.
    viewer.signal(SIGKILL);
    viewer.waitExit(std::chrono::seconds(20));
    ASSERT_EQ(orphan.waitExit(std::chrono::seconds(60)), 1) << orphan.report();
    EXPECT_THAT(orphan.text(ChildProcess::Stream::Stderr),
                HasSubstr("the master stopped answering while the player took part"));
  }

  // Turns pairs of hex digits into octets, "0aff" into 10 and 255. Empty text gives no octets, and
  // a last digit without a partner is ignored. Text that is not hex would make stoul throw; the
  // caller's pattern lets only hex digits through.
  std::vector<unsigned char> octetsOfHex(const std::string& hex)
  {
    std::vector<unsigned char> octets;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      octets.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return octets;
  }

  // Every standard type without wide characters, recorded from an OutPort
  // and played into an InPort of the same type: each datum arrives as it
  // was recorded. The comparison is of the decoded data, so that the
  // padding octets, which a sender may leave as they were, do not count.
  TEST(StandardTypesRecording, EveryStandardTypeArrivesAsItWasRecorded)
  {
    NamingService naming;
    ChildOptions options;
    // Twenty executions a second, each writing one datum of every type.
    options.args = {"-o", "corba.nameservers:" + naming.address(),
                    "-o", "corba.endpoint:127.0.0.1:",
                    "-o", "exec_cxt.periodic.rate:20"};
    ChildProcess host(binaryPath("standard_types_host"), options);
    ASSERT_TRUE(waitForBindingBy(host, naming, defaultComponentName("StandardTypes0"),
                                 std::chrono::seconds(20)))
      << host.report();
    // The naming path has to match how the host binds its component, below a context named after
    // the machine.
    const std::string component =
      "/" + naming.address() + "/" + localHostName() + ".host_cxt/StandardTypes0.rtc";
    // Each name serves three times: as the end of the OutPort's and of the InPort's name, and as
    // the type handed to formatDatum. A new type therefore needs both ports in the host and a name
    // the codec knows.
    const std::vector<std::string> types = {
      "TimedState",    "TimedShort",     "TimedLong",    "TimedUShort",     "TimedULong",
      "TimedFloat",    "TimedDouble",    "TimedChar",    "TimedBoolean",    "TimedOctet",
      "TimedString",   "TimedShortSeq",  "TimedLongSeq", "TimedUShortSeq",  "TimedULongSeq",
      "TimedFloatSeq", "TimedDoubleSeq", "TimedCharSeq", "TimedBooleanSeq", "TimedOctetSeq",
      "TimedStringSeq"};
    RemovedAtEnd file{recordingPath("rtctl_types")};
    // One second at twenty executions gives about 20 data of each type, so every channel has some
    // to compare.
    std::vector<std::string> record = {"record", "-o", file.path, "--duration", "1"};
    std::vector<std::string> play = {"play", file.path};
    for (const std::string& type : types)
      {
        record.push_back(component + ":out_" + type);
        // Pairs each recorded channel with the InPort of its own type, for example out_TimedLong
        // with in_TimedLong.
        play.push_back(component + ":out_" + type + "=" + component + ":in_" + type);
      }
    rtctlSucceeds({"act", component});
    rtctlSucceeds(record);

    // What each channel holds, decoded as echo prints it.
    std::map<std::string, std::vector<std::string>> recorded;
    // Total over all channels, used below to know when the host has received everything.
    std::size_t count = 0;
    rtctl::mcap::readFile(
      file.path, [&](const rtctl::mcap::Channel& channel, const rtctl::mcap::Message& message) {
        // The type is what follows ":out_", which is five characters long: a topic ending in
        // ":out_TimedLong" gives "TimedLong".
        const std::string type = channel.topic.substr(channel.topic.rfind(":out_") + 5);
        const tools::Result<std::string> text = rtctl::formatDatum(type, message.data);
        // A failed ASSERT here leaves only this callback: the test is marked as failed, but
        // reading goes on with the next message.
        ASSERT_TRUE(text.ok()) << type << ": " << text.error();
        recorded[type].push_back(text.value());
        ++count;
      });
    ASSERT_EQ(types.size(), recorded.size()) << "a channel for each type";

    rtctlSucceeds(play);
    // play may return before the host has printed its last datum, so the output is compared only
    // once it has as many lines as were recorded.
    ASSERT_TRUE(test_support::eventuallyWhileRunning(
      {&host}, [&] { return host.countLines("received in_") >= count; }))
      << host.report();
    std::map<std::string, std::vector<std::string>> received;
    for (const std::string& line : outputLines(host.text()))
      {
        std::smatch match;
        // The host prints other lines too, which are passed over. The hex text is the datum as
        // received, decoded by the same formatDatum as the recording so that both sides compare
        // alike.
        if (std::regex_match(line, match, std::regex("received in_(\\w+): ([0-9a-f]*)")))
          {
            const tools::Result<std::string> text =
              rtctl::formatDatum(match[1].str(), octetsOfHex(match[2].str()));
            ASSERT_TRUE(text.ok()) << line << ": " << text.error();
            received[match[1].str()].push_back(text.value());
          }
      }
    // Compared as whole lists, so a lost, repeated or reordered datum fails its type. A type that
    // never arrived gives an empty list here, which differs from the recorded one.
    for (const std::string& type : types)
      EXPECT_EQ(recorded[type], received[type]) << type;
    host.signal(SIGTERM);
    host.waitExit(std::chrono::seconds(20));
  }
} // namespace
