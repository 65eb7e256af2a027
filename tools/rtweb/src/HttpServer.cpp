/*
 * Accepts TCP connections and serves each on a thread of its own, one HTTP request after another.
 * listen() has to succeed before run(), which polls in short slices so that it notices the flag
 * stop() sets. A connection's thread reports its end through its done flag; run() joins such
 * threads and counts the rest against maxClients. Routes answers the requests and decides whether
 * a connection is kept.
 */
#include "detail/HttpServer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <poll.h>

#include "detail/Routes.h"
#include "detail/TimedSocket.h"

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      namespace http = boost::beast::http;
      using boost::asio::ip::tcp;

      // Bounds of one request: its header, its body, the time to send it
      // (also the longest a kept-alive connection waits for the next one).
      constexpr std::uint32_t headerLimit = 8 * 1024;
      constexpr std::uint64_t bodyLimit = 64 * 1024;
      constexpr std::chrono::milliseconds requestTime{10000};
      constexpr std::chrono::milliseconds acceptSlice{200};
    } // namespace

    HttpServer::HttpServer(const ServerOptions& options, Routes& routes)
      : m_options(options), m_routes(routes), m_acceptor(m_io)
    {
    }

    HttpServer::~HttpServer()
    {
      // A thread still joinable when destroyed would end the program, so whatever run() has left
      // is joined here.
      stop();
      for (const auto& connection : m_connections)
        connection->thread.join();
    }

    tools::Result<unsigned short> HttpServer::listen()
    {
      using Bound = tools::Result<unsigned short>;
      boost::system::error_code error;
      // Takes numeric addresses only and looks up no names: "localhost" fails here.
      const auto address = boost::asio::ip::make_address(m_options.listen.host, error);
      if (error)
        return Bound::failure("--listen " + m_options.listen.text() + ": '" +
                              m_options.listen.host + "' is no IP address");
      const tcp::endpoint endpoint(address, m_options.listen.port);
      m_acceptor.open(endpoint.protocol(), error);
      // Lets a restarted server bind its port while connections of the previous run still linger
      // in the system. From here on each step runs only if the one before succeeded, so the first
      // error is the one reported.
      if (!error)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
      if (!error)
        m_acceptor.bind(endpoint, error);
      if (!error)
        m_acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
      // A client may be gone between poll and accept; a blocking accept would then hold run()
      // beyond a stop.
      if (!error)
        m_acceptor.non_blocking(true, error);
      if (error)
        return Bound::failure("cannot listen on " + m_options.listen.text() + ": " +
                              error.message());
      // With port 0 the system picks one, so the port is read back from the socket.
      return Bound::success(m_acceptor.local_endpoint().port());
    }

    void HttpServer::stop()
    {
      // Joins nothing itself: run() sees the flag after at most about one slice and then waits for
      // the threads.
      m_stopping = true;
    }

    void HttpServer::run()
    {
      while (!m_stopping)
        {
          pollfd wanted{m_acceptor.native_handle(), POLLIN, 0};
          // Zero is an elapsed slice, a negative value an error such as an interrupted call; both
          // lead back to the stop check.
          if (::poll(&wanted, 1, static_cast<int>(acceptSlice.count())) <= 0)
            {
              joinFinished();
              continue;
            }
          tcp::socket socket(m_io);
          boost::system::error_code error;
          m_acceptor.accept(socket, error);
          if (error)
            continue;
          // Done before the count, so that ended connections no longer take up places.
          joinFinished();
          if (m_connections.size() >= m_options.maxClients)
            {
              refuse(socket);
              continue;
            }
          auto connection = std::make_unique<Connection>();
          // The thread keeps this reference. It stays valid because the list holds pointers:
          // moving the pointer or growing the list does not move the Connection.
          Connection& started = *connection;
          try
            {
              started.thread =
                std::thread([this, &started](
                              tcp::socket accepted) { serve(std::move(accepted), started.done); },
                            std::move(socket));
              m_connections.push_back(std::move(connection));
            }
          catch (const std::system_error&)
            {
              // No thread for it: the client sees its connection closed.
            }
        }
      for (const auto& connection : m_connections)
        connection->thread.join();
      m_connections.clear();
    }

    void HttpServer::joinFinished()
    {
      for (auto connection = m_connections.begin(); connection != m_connections.end();)
        {
          if ((*connection)->done)
            {
              (*connection)->thread.join();
              connection = m_connections.erase(connection);
            }
          else
            ++connection;
        }
    }

    void HttpServer::refuse(tcp::socket& socket)
    {
      // The length 54 counts the body with its newline and has to change with the text.
      static const std::string busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nConnection: close\r\n"
        "Content-Length: 54\r\n\r\nrtweb serves its most clients already (--max-clients)\n";
      boost::system::error_code ignored;
      // This runs on the accepting thread, so a client that does not read must not hold it up: one
      // write is tried and its outcome ignored.
      socket.non_blocking(true, ignored);
      socket.write_some(boost::asio::buffer(busy), ignored);
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }

    void HttpServer::serve(tcp::socket accepted, std::atomic<bool>& done)
    {
      TimedSocket socket(std::move(accepted), m_stopping);
      // Outlives the single request: a read may take in the start of the next one, which the next
      // round then parses from here.
      boost::beast::flat_buffer buffer;
      for (;;)
        {
          // A parser takes one message only, so each request gets a new one.
          http::request_parser<http::string_body> parser;
          parser.header_limit(headerLimit);
          parser.body_limit(bodyLimit);
          socket.setDeadline(requestTime);
          boost::system::error_code error;
          http::read(socket, buffer, parser, error);
          if (error == http::error::header_limit)
            {
              respond(socket, 431, "text/plain", "request header larger than 8 KiB\n", false);
              break;
            }
          if (error == http::error::body_limit)
            {
              respond(socket, 413, "text/plain", "request body larger than 64 KiB\n", false);
              break;
            }
          // A timeout before the first octet is just an idle kept-alive connection; it falls
          // through to the general case below and is closed without an answer.
          if (error == boost::asio::error::timed_out && parser.got_some())
            {
              respond(socket, 408, "text/plain", "request not sent within 10 s\n", false);
              break;
            }
          if (error)
            {
              if (error != http::error::end_of_stream && parser.got_some())
                respond(socket, 400, "text/plain", "malformed or incomplete request\n", false);
              break;
            }
          if (!m_routes.answer(parser.get(), socket))
            break;
        }
      // Before the client sees its connection closed, so that its next one
      // finds the place free.
      done = true;
      // run() may already be joining this thread; it then waits just for this close.
      socket.close();
    }
  } // namespace detail
} // namespace rtweb
