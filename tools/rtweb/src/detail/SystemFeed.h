// The system as last read, read again at a fixed interval by a thread of
// its own; readers wait for a newer version instead of asking the
// components themselves, so any number of pages cost the system one
// reading per interval.
#ifndef RTWEB_DETAIL_SYSTEMFEED_H
#define RTWEB_DETAIL_SYSTEMFEED_H

#include <omniORB4/CORBA.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtctl/Path.h"

namespace rtweb
{
  namespace detail
  {
    struct SystemView
    {
      // Counts up from 1 with every change; 0: not read yet.
      unsigned long version = 0;
      std::shared_ptr<const std::string> json; // the document's text
    };

    class SystemFeed
    {
    public:
      // Starts the reading thread; the first reading begins at once.
      SystemFeed(CORBA::ORB_ptr orb, std::vector<rtctl::NameServerAddress> servers,
                 std::chrono::milliseconds interval, bool control);
      ~SystemFeed();
      SystemFeed(const SystemFeed&) = delete;
      SystemFeed& operator=(const SystemFeed&) = delete;

      // The first view whose version is above `seen`, waiting up to `bound`;
      // the current one when none came (or the feed is stopping).
      SystemView next(unsigned long seen, std::chrono::milliseconds bound);
      // Reads again now, e.g. after an action, without waiting for the interval.
      void refreshSoon();
      // Wakes every waiting reader; the thread ends.
      void stop();

    private:
      void run();
      void publish(nlohmann::json system);
      // Adds "stepsPerSecond" to every master from its counter's change
      // since the last reading.
      void addStepRates(nlohmann::json& system);

      CORBA::ORB_ptr m_orb;
      const std::vector<rtctl::NameServerAddress> m_servers;
      const std::chrono::milliseconds m_interval;
      const bool m_control;
      // Guards the view, the stop and refresh flags; never held during a reading.
      std::mutex m_mutex;
      std::condition_variable m_changed;
      std::condition_variable m_wake;
      SystemView m_view;
      std::string m_lastText;
      bool m_stopping = false;
      bool m_refresh = false;
      // Reading thread only: each master's counter at the last reading.
      struct CounterSample
      {
        long counter;
        std::chrono::steady_clock::time_point at;
      };
      std::map<std::string, CounterSample> m_counters;
      std::thread m_thread;
    };
  } // namespace detail
} // namespace rtweb

#endif // RTWEB_DETAIL_SYSTEMFEED_H
