// rtweb against a running system when clients, components and URLs
// misbehave: a client that never reads is dropped while others go on, a
// component that stops answering shows as such while the server keeps
// serving, paths outside the naming service and oversized requests are
// refused, and the server changes nothing without --control.
#include "RtwebSystem.h"

#include <opencv2/imgcodecs.hpp>

#include "support/Eventually.h"

#include <functional>
#include <memory>
#include <vector>

using rtweb_test::componentOf;
using rtweb_test::ImageSystem;
using rtweb_test::RtwebServer;
using test_support::eventually;
using test_support::HttpReply;
using test_support::MjpegReader;
using test_support::RawConnection;

namespace
{
  std::string streamTarget(const ImageSystem& system, const std::string& kind)
  {
    // path() begins with a slash and the prefixes below end with one, so the first character is
    // dropped to avoid a double slash.
    const std::string port = system.path("imgsend0.rtc").substr(1) + ":image";
    return kind == "stream" ? "/stream/" + port + ".mjpg" : "/snapshot/" + port + ".jpg";
  }

  // The connections of imgsend's port "image" as rtweb lists them.
  nlohmann::json senderConnections(const RtwebServer& server)
  {
    const nlohmann::json sender = componentOf(server.system(), "imgsend0.rtc");
    // Null stands for "not known yet" and differs from an empty array, so a test waiting for no
    // connections is not satisfied by a server that failed to answer or has not found the sender.
    if (sender.is_null() || sender["ports"].empty())
      return nullptr;
    // The image port is taken to be the first one imgsend lists.
    return sender["ports"][0]["connections"];
  }

  TEST(RtwebBounds, PortIsConnectedWithSubscriptionNewOnlyWhileWatched)
  {
    ImageSystem system(false, false);
    RtwebServer server(system.naming, {});
    // The empty list is the starting point: without it, a connection seen later could have been
    // there before anyone watched.
    ASSERT_TRUE(eventually([&] { return senderConnections(server) == nlohmann::json::array(); }));
    {
      // The reader lives until the end of this block, and its destruction is what ends the
      // watching.
      MjpegReader stream(server.port(), streamTarget(system, "stream"));
      auto part = stream.next(std::chrono::seconds(15));
      ASSERT_TRUE(part);
      const cv::Mat frame = cv::imdecode(
        std::vector<unsigned char>(part->jpeg.begin(), part->jpeg.end()), cv::IMREAD_COLOR);
      EXPECT_EQ(frame.size(), rtweb_test::patternSize);
      EXPECT_NE(part->headers["x-timestamp"], "");
      nlohmann::json connections;
      // The list is kept outside the lambda so that a failure prints the last one seen.
      EXPECT_TRUE(eventually([&] {
        connections = senderConnections(server);
        return connections.is_array() && connections.size() == 1 &&
               connections[0]["subscriptionType"] == "new";
      }))
        << connections.dump();
    }
    // With the reader gone, the port must return to having no connections, which may take the
    // server a moment.
    EXPECT_TRUE(eventually([&] { return senderConnections(server) == nlohmann::json::array(); }))
      << senderConnections(server).dump();
  }

  // The pixels of an image sent through shared memory are read from the
  // sender's segment, as frame_view reads them.
  TEST(RtwebBounds, ImagesSentThroughSharedMemoryAreShown)
  {
    // The fourth argument starts imgsend with --shared and a segment name made for this test.
    ImageSystem system(false, false, "", true);
    RtwebServer server(system.naming, {});
    const HttpReply snapshot =
      server.get(streamTarget(system, "snapshot"), std::chrono::seconds(20));
    // The status is checked first, so an error body is printed and never handed to the JPEG
    // decoder.
    ASSERT_EQ(200, snapshot.status) << snapshot.body;
    const cv::Mat frame = cv::imdecode(
      std::vector<unsigned char>(snapshot.body.begin(), snapshot.body.end()), cv::IMREAD_COLOR);
    EXPECT_EQ(frame.size(), rtweb_test::patternSize);
  }

  // Two clients ask for the same stream, and the one that does not read must neither slow the
  // other nor hold its place for good.
  TEST(RtwebBounds, ClientThatNeverReadsIsDroppedWhileAnotherKeepsGettingFrames)
  {
    ImageSystem system(false, false);
    // Two stream places are just enough for the stuck client and the reading one.
    RtwebServer server(system.naming, {"--max-streams", "2"});
    RawConnection stuck(server.port());
    // A small receive buffer and quality 100, which makes large JPEGs, let the unread data back up
    // to the server sooner.
    stuck.shrinkReceiveBuffer();
    stuck.send("GET " + streamTarget(system, "stream") + "?quality=100 HTTP/1.1\r\n\r\n");
    {
      MjpegReader reading(server.port(), streamTarget(system, "stream") + "?quality=100");
      std::string lastStamp;
      int fresh = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (fresh < 60 && std::chrono::steady_clock::now() < end)
        {
          auto part = reading.next(std::chrono::seconds(5));
          ASSERT_TRUE(part) << "the reading client got no frame after " << fresh;
          // A part repeating the previous timestamp does not count, so 60 means 60 changes of
          // image and not one image sent 60 times. The first part counts because lastStamp starts
          // empty.
          if (part->headers["x-timestamp"] != lastStamp)
            ++fresh;
          lastStamp = part->headers["x-timestamp"];
        }
      // The loop also ends after 60 s, so the count tells whether it finished or ran out of time.
      EXPECT_EQ(fresh, 60);
    }
    // The client that reads nothing is the last watcher: once the server has
    // dropped it, the port is no longer connected to.
    EXPECT_TRUE(eventually([&] { return senderConnections(server) == nlohmann::json::array(); }));
    // Dropping the client must leave the server able to answer others.
    EXPECT_EQ(server.get("/api/system").status, 200);
  }

  TEST(RtwebBounds, ComponentThatStopsAnsweringShowsAsSuchWhileTheServerServes)
  {
    ImageSystem system(false, false);
    // A call timeout of 500 ms makes the server give up on the stopped component quickly enough
    // for the bounds below.
    RtwebServer server(system.naming, {"--call-timeout", "500"});
    ASSERT_TRUE(eventually([&] {
      const nlohmann::json sender = componentOf(server.system(), "imgsend0.rtc");
      return !sender.is_null() && sender["answering"] == true;
    }));
    // SIGSTOP freezes the process but leaves its sockets open, so calls to it hang instead of
    // failing at once as they would after a kill.
    ASSERT_TRUE(system.sender.process->signal(SIGSTOP));
    // The result is stored and checked after SIGCONT. A fatal assertion here would leave the
    // sender stopped, and a stopped process does not act on the SIGTERM that ImageSystem's
    // destructor sends.
    const bool shownSo = eventually([&] {
      const nlohmann::json sender = componentOf(server.system(), "imgsend0.rtc");
      return !sender.is_null() && sender["answering"] == false && sender["problem"] != "";
    });
    const auto asked = std::chrono::steady_clock::now();
    const HttpReply page = server.get("/", std::chrono::seconds(5));
    // The request may take 20 s, longer than the 15 s allowed below, so a slow answer is still
    // received and reported with its status.
    const HttpReply snapshot =
      server.get(streamTarget(system, "snapshot"), std::chrono::seconds(20));
    const auto answered = std::chrono::steady_clock::now() - asked;
    system.sender.process->signal(SIGCONT);
    EXPECT_TRUE(shownSo);
    EXPECT_EQ(page.status, 200);
    // Either gateway error will do, since the failure may be reported as a bad upstream or as a
    // timeout.
    EXPECT_TRUE(snapshot.status == 502 || snapshot.status == 504)
      << snapshot.status << snapshot.body;
    // The time covers the page and the snapshot together.
    EXPECT_LT(answered, std::chrono::seconds(15));
  }

  TEST(RtwebBounds, PathsOutsideTheNamingServicesAreRefused)
  {
    ImageSystem system(false, false);
    RtwebServer server(system.naming, {});
    const std::string ns = system.naming.address();
    // The 404 rows are paths leading nowhere: climbing out with dots, plain or percent-encoded, a
    // naming service the server was not given, and a component or port that is absent. The 400
    // rows name the existing image port but carry an encoded NUL, a quality of 0 or an unknown
    // normalisation.
    const struct
    {
      std::string target;
      int status;
    } cases[] = {
      {"/snapshot/../../etc/passwd.jpg", 404},
      {"/snapshot/%2e%2e%2f%2e%2e%2fetc%2fpasswd:x.jpg", 404},
      {"/snapshot/etc/passwd:x.jpg", 404},
      {"/snapshot/127.0.0.1:1/imgsend0.rtc:image.jpg", 404},
      {"/stream/" + ns + "/nothing.rtc:image.mjpg", 404},
      {"/snapshot/" + ns + "/imgsend0.rtc.jpg", 404},
      {"/snapshot/" + ns + "/imgsend0.rtc:none.jpg", 404},
      {"/snapshot/" + ns + "/imgsend0.rtc:image%00.jpg", 400},
      {"/snapshot/" + ns + "/imgsend0.rtc:image.jpg?quality=0", 400},
      {"/snapshot/" + ns + "/imgsend0.rtc:image.jpg?normalize=sepia", 400},
      {"/etc/passwd", 404},
    };
    for (const auto& c : cases)
      {
        HttpReply reply = server.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target << ": " << reply.body;
        // Refusals carry a JSON body whichever route they came from.
        EXPECT_EQ(reply.headers["content-type"], "application/json") << c.target;
      }
    // A valid path still works afterwards, so the 404s were not due to a sender that could not be
    // reached.
    EXPECT_EQ(server.get(streamTarget(system, "snapshot")).status, 200);
  }

  TEST(RtwebBounds, ClientsStreamsAndRequestSizesAreBounded)
  {
    ImageSystem system(false, false);
    RtwebServer server(system.naming, {"--max-clients", "3", "--max-streams", "1"});
    {
      MjpegReader stream(server.port(), streamTarget(system, "stream"));
      // A snapshot needs a stream place too, and the open stream holds the single one.
      EXPECT_EQ(server.get(streamTarget(system, "snapshot")).status, 503);
    }
    {
      // Three connections that send nothing take the three places. The
      // server answers one it cannot take yet (it has not seen an earlier
      // connection end) with 503 and closes it, and it closes one that sent
      // nothing for 10 s: such a one is opened again.
      std::vector<std::unique_ptr<RawConnection>> idle(3);
      EXPECT_TRUE(eventually(
        [&] {
          for (std::unique_ptr<RawConnection>& connection : idle)
            if (!connection || connection->closedByServer(std::chrono::milliseconds(0)))
              connection.reset(new RawConnection(server.port()));
          // This request is the fourth client; its 503 shows that the three idle connections hold
          // their places. If one was lost, the next round opens it again.
          return server.get("/").status == 503;
        },
        std::chrono::seconds(8)));
    }
    // The server may still count the connections just closed: a request
    // it had no place for is answered 503, and is sent again.
    const auto placed = [](const std::function<HttpReply()>& request) {
      // The reply is declared outside the retry so that the last one is returned, even when the
      // wait runs out on a 503.
      HttpReply reply;
      EXPECT_TRUE(eventually([&] {
        reply = request();
        return reply.status != 503;
      }));
      return reply;
    };
    EXPECT_EQ(placed([&] { return server.get("/"); }).status, 200);
    const HttpReply bigHeader = placed([&] {
      return test_support::httpRequest(server.port(), "GET", "/", "", std::chrono::seconds(15),
                                       {{"X-Filler", std::string(9000, 'x')}});
    });
    EXPECT_EQ(bigHeader.status, 431);
    // The body is not valid JSON and the server runs without --control, so 413 also shows that the
    // size is refused ahead of those two reasons.
    const HttpReply bigBody = placed([&] {
      return test_support::httpRequest(server.port(), "POST", "/api/action",
                                       std::string(70000, '{'));
    });
    EXPECT_EQ(bigBody.status, 413);
    // A request left unfinished is answered 408 once its 10 s are over.
    std::string unfinished;
    // One attempt can last the server's full 10 s, hence the 60 s for the retries. An attempt is
    // repeated only when it was answered 503.
    EXPECT_TRUE(eventually(
      [&] {
        RawConnection silent(server.port());
        // The blank line that ends the headers is left out, so the request never completes.
        silent.send("GET / HTTP/1.1\r\n");
        unfinished = silent.receive(4096, std::chrono::seconds(30));
        return unfinished.find(" 503 ") == std::string::npos;
      },
      std::chrono::seconds(60)));
    // rfind from position 0 matches only at the start, so the reply must begin with this status
    // line.
    EXPECT_EQ(unfinished.rfind("HTTP/1.1 408 ", 0), 0u) << unfinished;
  }

  TEST(RtwebBounds, ActionsNeedControl)
  {
    ImageSystem system(false, false);
    // The same body goes to both servers below, so the differing answers come from --control
    // alone.
    const std::string deactivate =
      nlohmann::json{{"action", "deactivate"}, {"path", system.path("imgsend0.rtc")}}.dump();
    {
      // The block stops this server, and checks its exit status, before the second one starts.
      RtwebServer readOnly(system.naming, {});
      const HttpReply refused =
        test_support::httpRequest(readOnly.port(), "POST", "/api/action", deactivate);
      EXPECT_EQ(refused.status, 403) << refused.body;
      EXPECT_EQ(readOnly.system()["control"], false);
      // The sender is still active, so the refused request had no effect.
      EXPECT_EQ(componentOf(readOnly.system(), "imgsend0.rtc")["state"], "Active");
    }
    RtwebServer control(system.naming, {"--control"});
    // In order: a body that does not parse, an unknown action, a naming service the server was not
    // given, and a run of zero steps.
    const struct
    {
      std::string body;
      int status;
    } refusals[] = {
      {"not json", 400},
      {R"({"action": "explode", "path": "/x"})", 400},
      {nlohmann::json{{"action", "activate"}, {"path", "/127.0.0.1:1/imgsend0.rtc"}}.dump(), 404},
      {nlohmann::json{{"action", "run"}, {"path", system.path("imgsend0.rtc")}, {"steps", 0}}
         .dump(),
       400},
    };
    for (const auto& c : refusals)
      EXPECT_EQ(test_support::httpRequest(control.port(), "POST", "/api/action", c.body).status,
                c.status)
        << c.body;
    const HttpReply done =
      test_support::httpRequest(control.port(), "POST", "/api/action", deactivate);
    EXPECT_EQ(done.status, 200) << done.body;
    // The listing may lag behind the reply, so it is polled. A component missing from one answer
    // yields a null state, and the wait goes on.
    EXPECT_TRUE(eventually(
      [&] { return componentOf(control.system(), "imgsend0.rtc")["state"] == "Inactive"; }));
  }
} // namespace
