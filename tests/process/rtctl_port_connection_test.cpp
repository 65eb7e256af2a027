// rtctl connecting and disconnecting the TimedLong sender's OutPort and the
// receiver's InPort: the connector it requests, data flowing, the three
// ways of disconnecting, and the connections it refuses.
#include "rtctl_runner.h"
#include "timedlong_system.h"

#include "support/NamingService.h"
#include "support/TestHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
  using ::testing::HasSubstr;
  using ::testing::StartsWith;

  // Fixture for the tests that connect and disconnect the two ports. Its helpers go through
  // succeeds(), so a command that fails, or that writes to stderr at all, is reported where it
  // ran. Commands meant to fail call runRtctl() directly instead.
  class RtctlPortConnection : public TimedLongSystem
  {
  protected:
    // Runs rtctl, expects success and returns its one line of output.
    std::string succeeds(const std::vector<std::string>& args)
    {
      // The checks are EXPECTs because gtest's fatal ASSERTs can't be used in a function that
      // returns a value. A failed run is therefore reported and its output still returned. args
      // must not be empty, since args[0] labels the messages.
      const RtctlRun run = runRtctl(args);
      EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
      EXPECT_EQ(run.err, "") << args[0];
      return run.out;
    }

    // Runs "rtctl con" with the given ports and options and returns the connection's id without
    // its newline. The first newline has to be the last character, so a second line of output is
    // reported.
    std::string connect(const std::vector<std::string>& args)
    {
      std::vector<std::string> command = {"con"};
      command.insert(command.end(), args.begin(), args.end());
      const std::string printed = succeeds(command);
      EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
      return printed.substr(0, printed.find('\n'));
    }

    std::string catOf(const std::string& instance)
    {
      return succeeds({"cat", componentPath(instance)});
    }
  };

  TEST_F(RtctlPortConnection, ConnectsSoDataFlowsAndShowsTheConnectionOnBothPorts)
  {
    // Taken before any connection exists, so "Connections: none" here is the baseline for the
    // lines expected after connecting.
    const std::string unconnected = catOf("TimedLongSender0");
    EXPECT_THAT(unconnected, HasSubstr("    out  DataOutPort\n"
                                       "      Data type           IDL:RTC/TimedLong:1.0\n"
                                       "      Interface types     corba_cdr\n"));
    EXPECT_THAT(unconnected, HasSubstr("      Subscription types  flush,new,periodic\n"
                                       "      Connections: none\n"));
    succeeds({"act", componentPath("TimedLongReceiver0")});
    succeeds({"act", componentPath("TimedLongSender0")});

    // The order of the ports gives the connector its default name: out() before in() makes
    // "out_in" on both components, while the pull test below names them the other way round and
    // gets "in_out".
    const std::string id = connect({out(), in(), "buffer.length=8"});
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(receiver->waitForLine("received: ", eventTimeout)) << sender->text();
    EXPECT_TRUE(sender->waitForLine("write: ok", eventTimeout));

    EXPECT_THAT(catOf("TimedLongSender0"),
                HasSubstr("        " + id +
                          "  out_in  -> TimedLongReceiver0.in  (push, corba_cdr, flush)\n"));
    EXPECT_THAT(
      catOf("TimedLongReceiver0"),
      HasSubstr("        " + id + "  out_in  -> TimedLongSender0.out  (push, corba_cdr, flush)\n"));
  }

  TEST_F(RtctlPortConnection, ConnectsForPullSoTheReceiverAsksTheSender)
  {
    succeeds({"act", componentPath("TimedLongReceiver0")});
    succeeds({"act", componentPath("TimedLongSender0")});
    const std::string id = connect({in(), out(), "dataflow_type=pull"});
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(receiver->waitForLine("received: ", eventTimeout)) << receiver->text();
    // A pull connection is listed without a subscription type, where the push lines end in
    // "flush".
    EXPECT_THAT(
      catOf("TimedLongReceiver0"),
      HasSubstr("        " + id + "  in_out  -> TimedLongSender0.out  (pull, corba_cdr)\n"));
    EXPECT_EQ(succeeds({"dis", in(), "-i", id}), id + "\n");
  }

  TEST_F(RtctlPortConnection, DisconnectsByIdByPeerOrAll)
  {
    // With an id, one end is enough to name the connection; here it was made from the OutPort and
    // is dropped from the InPort.
    const std::string byId = connect({out(), in()});
    EXPECT_EQ(succeeds({"dis", in(), "-i", byId}), byId + "\n");

    const std::string named = connect({"-n", "link", "-i", "my-connector", in(), out()});
    EXPECT_EQ(named, "my-connector");
    EXPECT_THAT(
      catOf("TimedLongSender0"),
      HasSubstr(
        "        my-connector  link  -> TimedLongReceiver0.in  (push, corba_cdr, flush)\n"));
    // Two ports drop the connection between them, whichever order it was made in: this one was
    // connected as in(), out().
    EXPECT_EQ(succeeds({"dis", out(), in()}), "my-connector\n");

    const std::string first = connect({out(), in()});
    const std::string second = connect({out(), in(), "subscription_type=new"});
    // A single port without an id drops each of its connections, here two to the same InPort.
    const std::string dropped = succeeds({"dis", out()});
    EXPECT_THAT(dropped, HasSubstr(first + "\n"));
    EXPECT_THAT(dropped, HasSubstr(second + "\n"));
    // The order of the two ids is left open. Both lines being present and the total being their
    // lengths plus two newlines shows that nothing else was printed.
    EXPECT_EQ(dropped.size(), first.size() + second.size() + 2);

    EXPECT_THAT(catOf("TimedLongSender0"), HasSubstr("Connections: none\n"));
    EXPECT_THAT(catOf("TimedLongReceiver0"), HasSubstr("Connections: none\n"));
    // A port without connections is no error: success and no output.
    EXPECT_EQ(succeeds({"dis", out()}), "");
  }

  TEST_F(RtctlPortConnection, RefusalsNameWhatIsWrong)
  {
    // Stays connected throughout the table: the row that reuses the id 'taken' depends on it, and
    // the final check shows that the refusals left it in place.
    connect({"-i", "taken", out(), in()});
    struct Refusal
    {
      std::vector<std::string> args;
      std::string err;
      // Rows leave this out for a request that was understood but refused; a command line that is
      // wrong in itself gives 2, as in the last row.
      int status = 1;
    };
    // The whole of stderr is compared, so a changed word in a message, or an extra line, fails its
    // row.
    const std::vector<Refusal> refusals = {
      {{"con", out(), out()},
       "rtctl: cannot connect two DataOutPorts (TimedLongSender0.out, TimedLongSender0.out)\n"},
      {{"con", out(), in(), "subscription_type=often"},
       "rtctl: incompatible ports: TimedLongSender0.out does not support "
       "dataport.subscription_type "
       "'often' (it offers 'flush,new,periodic')\n"},
      {{"con", "-i", "taken", out(), in()},
       "rtctl: connect on " + out() + " returned PRECONDITION_NOT_MET: " + out() +
         " has a connection 'taken' already\n"},
      {{"con", out(), in(), "buffer.length=5000"},
       "rtctl: connect on " + out() +
         " returned BAD_PARAMETER: dataport.buffer.length 5000 is above 4096, the longest "
         "buffer a connection may ask for\n"},
      {{"con", componentPath("TimedLongSender0") + ":nope", in()},
       "rtctl: no port 'nope' on " + componentPath("TimedLongSender0") + " (its ports: out)\n"},
      {{"dis", in(), "-i", "unknown"}, "rtctl: no connection 'unknown' on " + in() + "\n"},
      {{"dis", out(), componentPath("TimedLongSender0") + ":out"},
       "rtctl: dis: " + out() + " is named twice; give the two ends of a connection\n",
       2},
    };
    for (const Refusal& refusal : refusals)
      {
        const RtctlRun run = runRtctl(refusal.args);
        EXPECT_EQ(run.status, refusal.status) << refusal.err;
        EXPECT_EQ(run.out, "") << refusal.err;
        EXPECT_EQ(run.err, refusal.err);
      }
    EXPECT_THAT(
      catOf("TimedLongSender0"),
      HasSubstr("        taken  out_in  -> TimedLongReceiver0.in  (push, corba_cdr, flush)\n"));
  }
} // namespace
