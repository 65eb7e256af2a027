#ifndef RTCTL_DETAIL_DATATAP_H
#define RTCTL_DETAIL_DATATAP_H

#include "DataPort.hh"
#include "RTC.hh"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "detail/PortClient.h"
#include "detail/Session.h"

namespace rtctl
{
  namespace detail
  {

    // One datum as it arrived.
    struct Arrival
    {
      std::chrono::system_clock::time_point at;
      std::vector<unsigned char> cdr;
    };

    // The InPortCdr object the tool's own connections push to. Data wait in a
    // bounded queue; when the reader falls behind, the oldest are dropped and
    // counted.
    class DataListener : public POA_OpenRTM::InPortCdr
    {
    public:
      OpenRTM::PortStatus put(const OpenRTM::CdrData& data) override;

      // The data that arrived, waiting up to bound for the first one.
      std::vector<Arrival> take(std::chrono::milliseconds bound);
      // Data dropped since the last call.
      std::size_t takeDropped();

    private:
      static constexpr std::size_t queueLimit = 4096;

      std::mutex m_mutex;
      std::condition_variable m_arrived;
      std::deque<Arrival> m_queue;
      std::size_t m_dropped = 0;
    };

    // Connections from the OutPort at port (or, for an InPort, from each
    // OutPort connected to it) to a listener of the tool's own, for the life of
    // the object. The sender pushes through a publisher thread of its own
    // ("new" subscription), so a slow tool never slows it down.
    class DataTap
    {
    public:
      DataTap(Session& session, const PortClient& port);
      ~DataTap();
      DataTap(const DataTap&) = delete;
      DataTap& operator=(const DataTap&) = delete;

      // dataport.data_type of the tapped port.
      const std::string& dataType() const { return m_dataType; }
      // The byte order of the data, as the (first) sender chose it.
      bool littleEndian() const { return m_littleEndian; }
      std::vector<Arrival> take(std::chrono::milliseconds bound) { return m_listener->take(bound); }
      std::size_t takeDropped() { return m_listener->takeDropped(); }

    private:
      struct Connection
      {
        RTC::PortService_var sender;
        std::string target;
        std::string connectorId;
      };

      void connect(RTC::PortService_ptr sender, const std::string& target,
                   const std::string& listenerIor);
      // Disconnects from every sender and deactivates the listener.
      void release();

      PortableServer::POA_var m_poa;
      PortableServer::Servant_var<DataListener> m_listener;
      PortableServer::ObjectId_var m_listenerId;
      bool m_listenerActive = false;
      std::string m_dataType;
      bool m_littleEndian = true;
      std::vector<Connection> m_connections;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_DATATAP_H
