// A connected TCP socket whose every read and write is bounded: a client
// that sends nothing, or reads nothing, costs its connection thread at most
// the deadline, and a stopping server ends the wait within a slice.
#ifndef RTWEB_DETAIL_TIMEDSOCKET_H
#define RTWEB_DETAIL_TIMEDSOCKET_H

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <type_traits>

namespace rtweb
{
  namespace detail
  {
    class TimedSocket
    {
    public:
      using executor_type = boost::asio::ip::tcp::socket::executor_type;

      // `stopping` is the server's flag, read while a call waits.
      TimedSocket(boost::asio::ip::tcp::socket socket, const std::atomic<bool>& stopping);

      // Every call from now until the next setDeadline must end by then.
      void setDeadline(std::chrono::milliseconds fromNow);

      // Beast's SyncReadStream and SyncWriteStream; a passed deadline is
      // error::timed_out, a stopping server error::operation_aborted.
      template <class Buffers>
      std::size_t read_some(const Buffers& buffers, boost::system::error_code& error)
      {
        return transfer(buffers, error, std::true_type());
      }
      template <class Buffers>
      std::size_t read_some(const Buffers& buffers);
      template <class Buffers>
      std::size_t write_some(const Buffers& buffers, boost::system::error_code& error)
      {
        return transfer(buffers, error, std::false_type());
      }
      template <class Buffers>
      std::size_t write_some(const Buffers& buffers);

      // Writes all of data within the deadline; false when it could not.
      bool writeAll(const void* data, std::size_t size);

      // Whether the client has closed its side (or reset the connection);
      // does not wait.
      bool peerClosed();
      bool stopping() const { return m_stopping; }

      executor_type get_executor() { return m_socket.get_executor(); }
      void close();

    private:
      template <class Buffers, class Reading>
      std::size_t transfer(const Buffers& buffers, boost::system::error_code& error, Reading);
      template <class Buffers>
      std::size_t once(const Buffers& buffers, boost::system::error_code& error, std::true_type)
      {
        return m_socket.read_some(buffers, error);
      }
      template <class Buffers>
      std::size_t once(const Buffers& buffers, boost::system::error_code& error, std::false_type)
      {
        return m_socket.write_some(buffers, error);
      }
      static std::size_t doneOrThrow(std::size_t done, const boost::system::error_code& error);
      // Waits until the socket is ready for the transfer; false with the error set.
      bool awaitReady(bool reading, boost::system::error_code& error);

      boost::asio::ip::tcp::socket m_socket;
      const std::atomic<bool>& m_stopping;
      std::chrono::steady_clock::time_point m_deadline;
    };

    template <class Buffers, class Reading>
    std::size_t TimedSocket::transfer(const Buffers& buffers, boost::system::error_code& error,
                                      Reading reading)
    {
      for (;;)
        {
          const std::size_t done = once(buffers, error, reading);
          if (error != boost::asio::error::would_block && error != boost::asio::error::try_again)
            return done;
          if (!awaitReady(Reading::value, error))
            return 0;
        }
    }

    template <class Buffers>
    std::size_t TimedSocket::read_some(const Buffers& buffers)
    {
      boost::system::error_code error;
      const std::size_t done = transfer(buffers, error, std::true_type());
      return doneOrThrow(done, error);
    }

    template <class Buffers>
    std::size_t TimedSocket::write_some(const Buffers& buffers)
    {
      boost::system::error_code error;
      const std::size_t done = transfer(buffers, error, std::false_type());
      return doneOrThrow(done, error);
    }
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_TIMEDSOCKET_H
