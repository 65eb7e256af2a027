/*
 * Bounds blocking-style reads and writes by a deadline and a stop flag. The transfer loop tries
 * the socket first and calls awaitReady only when the operation would block, then tries again.
 * setDeadline therefore has to come before any call that may wait, and one deadline covers all
 * calls until it is set anew.
 */
#include "detail/TimedSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      // The longest a wait goes without looking at the server's stop flag.
      constexpr std::chrono::milliseconds stopCheckSlice{200};
    } // namespace

    TimedSocket::TimedSocket(boost::asio::ip::tcp::socket socket, const std::atomic<bool>& stopping)
      : m_socket(std::move(socket)), m_stopping(stopping),
        m_deadline(std::chrono::steady_clock::now())
    {
      // Without this, a transfer would block inside the socket call and never reach the deadline
      // check.
      m_socket.non_blocking(true);
    }

    void TimedSocket::setDeadline(std::chrono::milliseconds fromNow)
    {
      m_deadline = std::chrono::steady_clock::now() + fromNow;
    }

    bool TimedSocket::awaitReady(bool reading, boost::system::error_code& error)
    {
      for (;;)
        {
          if (m_stopping)
            {
              error = boost::asio::error::operation_aborted;
              return false;
            }
          // Truncates to whole milliseconds, so a remainder below 1 ms counts as expired.
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_deadline - std::chrono::steady_clock::now());
          if (left.count() <= 0)
            {
              error = boost::asio::error::timed_out;
              return false;
            }
          pollfd wanted{m_socket.native_handle(), static_cast<short>(reading ? POLLIN : POLLOUT),
                        0};
          // With 450 ms left and no activity, the waits are about 200, 200 and 50 ms, with the
          // stop flag read before each.
          const int ready =
            ::poll(&wanted, 1, static_cast<int>(std::min(left, stopCheckSlice).count()));
          // Also true for POLLERR or POLLHUP; the caller's retry then gets the actual error.
          if (ready > 0)
            return true;
          if (ready < 0 && errno != EINTR)
            {
              error = boost::system::error_code(errno, boost::system::system_category());
              return false;
            }
        }
    }

    std::size_t TimedSocket::doneOrThrow(std::size_t done, const boost::system::error_code& error)
    {
      if (error)
        throw boost::system::system_error(error);
      return done;
    }

    // On false, part of data may already have been sent.
    bool TimedSocket::writeAll(const void* data, std::size_t size)
    {
      boost::system::error_code error;
      boost::asio::write(*this, boost::asio::buffer(data, size), error);
      return !error;
    }

    bool TimedSocket::peerClosed()
    {
      pollfd wanted{m_socket.native_handle(), POLLIN | POLLRDHUP, 0};
      if (::poll(&wanted, 1, 0) <= 0)
        return false;
      // POLLRDHUP counts as closed even while received bytes are still unread.
      if (wanted.revents & (POLLERR | POLLHUP | POLLRDHUP))
        return true;
      char byte = 0;
      // Peeking leaves a waiting byte for the next read; 0 means end of stream.
      return ::recv(m_socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    void TimedSocket::close()
    {
      boost::system::error_code ignored;
      m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      m_socket.close(ignored);
    }
  } // namespace detail
} // namespace rtweb
