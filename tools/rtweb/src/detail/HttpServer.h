// The HTTP side: one listening socket, one thread per connection (at most
// the configured number; one more is answered 503 and closed), every
// request's size and time bounded.
#ifndef RTWEB_DETAIL_HTTPSERVER_H
#define RTWEB_DETAIL_HTTPSERVER_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rtweb/ServerOptions.h"
#include "tools/Result.h"

namespace rtweb
{
  namespace detail
  {
    class TimedSocket;
    class Routes;

    class HttpServer
    {
    public:
      HttpServer(const ServerOptions& options, Routes& routes);
      ~HttpServer();
      HttpServer(const HttpServer&) = delete;
      HttpServer& operator=(const HttpServer&) = delete;

      // Binds the listening address; a failure names it.
      tools::Result<unsigned short> listen();
      // Accepts connections until stop(); joins every connection thread
      // before it returns.
      void run();
      // From any thread: run() returns soon.
      void stop();

    private:
      struct Connection
      {
        std::thread thread;
        std::atomic<bool> done{false};
      };

      // Serves one connection; sets `done` just before closing it.
      void serve(boost::asio::ip::tcp::socket socket, std::atomic<bool>& done);
      void refuse(boost::asio::ip::tcp::socket& socket);
      void joinFinished();

      const ServerOptions& m_options;
      Routes& m_routes;
      boost::asio::io_context m_io;
      boost::asio::ip::tcp::acceptor m_acceptor;
      std::atomic<bool> m_stopping{false};
      // Accepting thread only.
      std::list<std::unique_ptr<Connection>> m_connections;
    };
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_HTTPSERVER_H
