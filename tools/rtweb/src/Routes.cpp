#include "detail/Routes.h"

#include <boost/beast/http/write.hpp>

#include <cstdlib>
#include <sstream>

#include "detail/Control.h"
#include "detail/Page.h"
#include "detail/TimedSocket.h"

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      namespace http = boost::beast::http;
      using nlohmann::json;

      // A write to a client gets this long; one that reads nothing for that
      // long is dropped.
      constexpr std::chrono::milliseconds writeTime{5000};
      // The change feed says it is alive this often.
      constexpr std::chrono::milliseconds keepAliveInterval{15000};
      // A stream waits this long for a frame before it looks at its client
      // and the server again.
      constexpr std::chrono::milliseconds frameWait{1000};
      constexpr std::chrono::milliseconds firstViewWait{10000};
      constexpr const char* boundary = "rtwebframe";

      std::string jsonError(const std::string& message)
      {
        return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
      }

      int hexValue(char c)
      {
        if (c >= '0' && c <= '9')
          return c - '0';
        if (c >= 'a' && c <= 'f')
          return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
          return c - 'A' + 10;
        return -1;
      }

      // The percent-decoded text; empty on a bad escape or a NUL.
      boost::optional<std::string> percentDecoded(const std::string& text)
      {
        std::string decoded;
        for (std::size_t i = 0; i < text.size(); ++i)
          {
            char c = text[i];
            if (c == '%')
              {
                if (i + 2 >= text.size())
                  return boost::none;
                const int high = hexValue(text[i + 1]);
                const int low = hexValue(text[i + 2]);
                if (high < 0 || low < 0)
                  return boost::none;
                c = static_cast<char>(high * 16 + low);
                i += 2;
              }
            if (c == '\0')
              return boost::none;
            decoded += c;
          }
        return decoded;
      }

      // The value of name in a query "a=1&b=2"; empty when absent.
      std::string queryValue(const std::string& query, const std::string& name)
      {
        std::istringstream pairs(query);
        std::string pair;
        while (std::getline(pairs, pair, '&'))
          {
            const std::string::size_type equals = pair.find('=');
            if (pair.substr(0, equals) == name && equals != std::string::npos)
              return percentDecoded(pair.substr(equals + 1)).value_or("\x01");
          }
        return {};
      }

      // A query number from low to high, or fallback when it is absent.
      boost::optional<int> queryNumber(const std::string& query, const std::string& name, int low,
                                       int high, int fallback)
      {
        const std::string text = queryValue(query, name);
        if (text.empty())
          return fallback;
        if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
          return boost::none;
        const int value = std::atoi(text.c_str());
        if (value < low || value > high)
          return boost::none;
        return value;
      }

      bool endsWith(const std::string& text, const std::string& end)
      {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
      }
    } // namespace

    bool respond(TimedSocket& socket, unsigned status, const std::string& contentType,
                 const std::string& body, bool keepAlive)
    {
      http::response<http::string_body> response{static_cast<http::status>(status), 11};
      response.set(http::field::server, "rtweb");
      response.set(http::field::content_type, contentType);
      response.set(http::field::cache_control, "no-store");
      response.keep_alive(keepAlive);
      response.body() = body;
      response.prepare_payload();
      socket.setDeadline(writeTime);
      boost::system::error_code error;
      http::write(socket, response, error);
      return !error && keepAlive;
    }

    Routes::Routes(CORBA::ORB_ptr orb, const ServerOptions& options, SystemFeed& feed,
                   FrameHub& hub)
      : m_orb(orb), m_options(options), m_feed(feed), m_hub(hub)
    {
    }

    bool Routes::answer(const Request& request, TimedSocket& socket)
    {
      const std::string target(request.target());
      const std::string::size_type question = target.find('?');
      const std::string path = target.substr(0, question);
      const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
      const bool keepAlive = request.keep_alive();
      if (path == "/api/action")
        {
          if (request.method() != http::verb::post)
            return respond(socket, 405, "application/json", jsonError("POST an action"), keepAlive);
          return answerAction(request, socket);
        }
      if (request.method() != http::verb::get && request.method() != http::verb::head)
        return respond(socket, 405, "application/json", jsonError("only GET is served here"),
                       keepAlive);
      return answerGet(path, query, socket, keepAlive);
    }

    bool Routes::answerGet(const std::string& path, const std::string& query, TimedSocket& socket,
                           bool keepAlive)
    {
      if (path == "/" || path == "/index.html")
        return respond(socket, 200, "text/html; charset=utf-8", pageHtml(), keepAlive);
      if (path == "/api/system")
        return answerSystem(socket, keepAlive);
      if (path == "/api/events")
        return streamEvents(socket);
      const std::string snapshot = "/snapshot/";
      const std::string stream = "/stream/";
      if (path.compare(0, snapshot.size(), snapshot) == 0 && endsWith(path, ".jpg"))
        return answerImage(path.substr(snapshot.size() - 1, path.size() - snapshot.size() + 1 - 4),
                           query, false, socket, keepAlive);
      if (path.compare(0, stream.size(), stream) == 0 && endsWith(path, ".mjpg"))
        return answerImage(path.substr(stream.size() - 1, path.size() - stream.size() + 1 - 5),
                           query, true, socket, keepAlive);
      return respond(socket, 404, "application/json", jsonError("nothing at " + path), keepAlive);
    }

    bool Routes::answerAction(const Request& request, TimedSocket& socket)
    {
      const bool keepAlive = request.keep_alive();
      if (!m_options.control)
        return respond(socket, 403, "application/json",
                       jsonError("read-only: rtweb was started without --control"), keepAlive);
      const json action = json::parse(request.body(), nullptr, false);
      if (action.is_discarded())
        return respond(socket, 400, "application/json", jsonError("the action is no JSON"),
                       keepAlive);
      const ActionResult result = runAction(m_orb, m_options.nameServers, action);
      m_feed.refreshSoon();
      const json answer = result.status == 200 ? json{{"ok", true}, {"message", result.message}}
                                               : json{{"error", result.message}};
      return respond(socket, static_cast<unsigned>(result.status), "application/json",
                     answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", keepAlive);
    }

    bool Routes::answerSystem(TimedSocket& socket, bool keepAlive)
    {
      const SystemView view = m_feed.next(0, firstViewWait);
      if (view.version == 0)
        return respond(socket, 503, "application/json",
                       jsonError("the system has not been read yet"), keepAlive);
      return respond(socket, 200, "application/json", *view.json, keepAlive);
    }

    bool Routes::streamEvents(TimedSocket& socket)
    {
      socket.setDeadline(writeTime);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                               "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
      if (!socket.writeAll(head.data(), head.size()))
        return false;
      unsigned long seen = 0;
      while (!socket.stopping())
        {
          const SystemView view = m_feed.next(seen, keepAliveInterval);
          std::string event = ": alive\n\n";
          if (view.version > seen)
            {
              event = "event: system\ndata: " + *view.json + "\n\n";
              seen = view.version;
            }
          socket.setDeadline(writeTime);
          if (!socket.writeAll(event.data(), event.size()))
            return false;
        }
      return false;
    }

    bool Routes::answerImage(const std::string& target, const std::string& query, bool stream,
                             TimedSocket& socket, bool keepAlive)
    {
      const boost::optional<std::string> pathText = percentDecoded(target);
      if (!pathText)
        return respond(socket, 400, "application/json", jsonError("bad escape in the path"),
                       keepAlive);
      const tools::Result<rtctl::ObjectPath> path = knownPath(*pathText, m_options.nameServers);
      if (!path.ok())
        return respond(socket, 404, "application/json", jsonError(path.error()), keepAlive);
      if (!path.value().isPortPath())
        return respond(socket, 404, "application/json",
                       jsonError("'" + *pathText + "' names no port (PATH:PORT)"), keepAlive);
      JpegKind kind;
      const boost::optional<int> quality = queryNumber(query, "quality", 1, 100, 80);
      // 0 keeps the image's own width.
      const boost::optional<int> width = queryNumber(query, "width", 0, 7680, 0);
      if (!quality || !width || (*width > 0 && *width < 16))
        return respond(socket, 400, "application/json",
                       jsonError("quality takes 1 to 100, width 0 (as sent) or 16 to 7680"),
                       keepAlive);
      kind.quality = *quality;
      kind.width = *width;
      const std::string normalize = queryValue(query, "normalize");
      kind.normalize = normalize.empty() ? "off" : normalize;
      const tools::Result<PictureStyle> style = parsePictureStyle(kind.normalize);
      if (!style.ok())
        return respond(socket, 400, "application/json", jsonError(style.error()), keepAlive);
      kind.style = style.value();

      SubscribeResult result = m_hub.subscribe(path.value(), kind);
      if (!result.subscription)
        return respond(socket, static_cast<unsigned>(result.status), "application/json",
                       jsonError(result.problem), keepAlive);
      if (stream)
        {
          streamFrames(*result.subscription, socket);
          return false;
        }
      const boost::optional<Frame> frame =
        result.subscription->next(0, m_options.callTimeout + std::chrono::milliseconds(2000));
      if (!frame)
        {
          const std::string problem = result.subscription->problem();
          return respond(
            socket, 504, "application/json",
            jsonError(problem.empty() ? "no image from " + *pathText + " in time" : problem),
            keepAlive);
        }
      return respond(socket, 200, "image/jpeg",
                     std::string(frame->jpeg->begin(), frame->jpeg->end()), keepAlive);
    }

    void Routes::streamFrames(Subscription& subscription, TimedSocket& socket)
    {
      socket.setDeadline(writeTime);
      const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: "
                                           "multipart/x-mixed-replace; boundary=") +
                               boundary +
                               "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
      if (!socket.writeAll(head.data(), head.size()))
        return;
      unsigned long seen = 0;
      while (!socket.stopping())
        {
          const boost::optional<Frame> frame = subscription.next(seen, frameWait);
          if (!frame)
            {
              // Nothing new: the stream lives on while the client, the server
              // and the port's images do (a problem ends it; the snapshot
              // names it).
              if (socket.stopping() || socket.peerClosed() || !subscription.problem().empty())
                return;
              continue;
            }
          seen = frame->sequence;
          char stamp[48];
          std::snprintf(stamp, sizeof stamp, "%lu.%09lu", frame->sec, frame->nsec);
          const std::string partHead =
            std::string("--") + boundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
            std::to_string(frame->jpeg->size()) + "\r\nX-Timestamp: " + stamp + "\r\n\r\n";
          socket.setDeadline(writeTime);
          if (!socket.writeAll(partHead.data(), partHead.size()) ||
              !socket.writeAll(frame->jpeg->data(), frame->jpeg->size()) ||
              !socket.writeAll("\r\n", 2))
            return;
        }
    }
  } // namespace detail
} // namespace rtweb
