#include "detail/SystemFeed.h"

#include <omnithread.h>

#include "detail/SystemReader.h"

namespace rtweb
{
  namespace detail
  {
    SystemFeed::SystemFeed(CORBA::ORB_ptr orb, std::vector<rtctl::NameServerAddress> servers,
                           std::chrono::milliseconds interval, bool control)
      : m_orb(orb), m_servers(std::move(servers)), m_interval(interval), m_control(control),
        m_thread([this] { run(); })
    {
    }

    SystemFeed::~SystemFeed()
    {
      stop();
      m_thread.join();
    }

    void SystemFeed::stop()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
      }
      m_wake.notify_all();
      m_changed.notify_all();
    }

    void SystemFeed::refreshSoon()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refresh = true;
      }
      m_wake.notify_all();
    }

    SystemView SystemFeed::next(unsigned long seen, std::chrono::milliseconds bound)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait_for(lock, bound, [&] { return m_stopping || m_view.version > seen; });
      return m_view;
    }

    void SystemFeed::run()
    {
      const omni_thread::ensure_self omniThread;
      for (;;)
        {
          nlohmann::json system = readSystem(m_orb, m_servers);
          addStepRates(system);
          system["control"] = m_control;
          publish(std::move(system));
          std::unique_lock<std::mutex> lock(m_mutex);
          m_wake.wait_for(lock, m_interval, [this] { return m_stopping || m_refresh; });
          if (m_stopping)
            return;
          m_refresh = false;
        }
    }

    void SystemFeed::publish(nlohmann::json system)
    {
      const std::string text =
        system.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (text == m_lastText)
          return;
        m_lastText = text;
        m_view.version += 1;
        m_view.json = std::make_shared<const std::string>(text);
      }
      m_changed.notify_all();
    }

    void SystemFeed::addStepRates(nlohmann::json& system)
    {
      const auto now = std::chrono::steady_clock::now();
      std::map<std::string, CounterSample> counters;
      for (nlohmann::json& component : system["components"])
        {
          nlohmann::json& stepwise = component["stepwise"];
          if (stepwise.is_null())
            continue;
          const std::string path = component["path"];
          const long counter = stepwise["commonCounter"];
          const auto last = m_counters.find(path);
          if (last != m_counters.end() && counter >= last->second.counter)
            {
              const std::chrono::duration<double> elapsed = now - last->second.at;
              stepwise["stepsPerSecond"] =
                elapsed.count() > 0 ? (counter - last->second.counter) / elapsed.count() : 0.0;
            }
          else
            stepwise["stepsPerSecond"] = nullptr;
          counters[path] = {counter, now};
        }
      m_counters = std::move(counters);
    }
  } // namespace detail
} // namespace rtweb
