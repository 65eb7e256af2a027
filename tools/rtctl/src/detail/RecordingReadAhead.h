// The messages of a recording, read and decompressed ahead of their use by
// a thread of their own, so that a replay keeps its timing while chunks are
// being decoded.
#ifndef RTCTL_DETAIL_RECORDING_READ_AHEAD_H
#define RTCTL_DETAIL_RECORDING_READ_AHEAD_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "rtctl/Mcap.h"

namespace rtctl
{
  namespace detail
  {

    class RecordingReadAhead
    {
    public:
      // Only the messages `wanted` accepts are kept. At most about
      // byteBound octets of data wait (always at least one message).
      RecordingReadAhead(const std::string& path, std::function<bool(const mcap::Message&)> wanted,
                         std::size_t byteBound = 256u << 20);
      // Stops the reading thread and joins it.
      ~RecordingReadAhead();
      RecordingReadAhead(const RecordingReadAhead&) = delete;
      RecordingReadAhead& operator=(const RecordingReadAhead&) = delete;

      // The next message in file order; false at the end of the file. A
      // failure of the reading throws std::runtime_error with its text.
      bool next(mcap::Message& message);

    private:
      void read();

      const std::string m_path;
      const std::function<bool(const mcap::Message&)> m_wanted;
      const std::size_t m_byteBound;
      std::mutex m_mutex;
      std::condition_variable m_changed;
      std::deque<mcap::Message> m_waiting;
      std::size_t m_waitingBytes = 0;
      bool m_ended = false;
      bool m_stopping = false;
      std::string m_failure;
      std::thread m_reader;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_RECORDING_READ_AHEAD_H
