#pragma once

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
      static constexpr std::size_t kQueueLimit = 4096;

      std::mutex mutex_;
      std::condition_variable arrived_;
      std::deque<Arrival> queue_;
      std::size_t dropped_ = 0;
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
      const std::string& dataType() const { return dataType_; }
      // The byte order of the data, as the (first) sender chose it.
      bool littleEndian() const { return littleEndian_; }
      std::vector<Arrival> take(std::chrono::milliseconds bound) { return listener_->take(bound); }
      std::size_t takeDropped() { return listener_->takeDropped(); }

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

      PortableServer::POA_var poa_;
      PortableServer::Servant_var<DataListener> listener_;
      PortableServer::ObjectId_var listenerId_;
      bool listenerActive_ = false;
      std::string dataType_;
      bool littleEndian_ = true;
      std::vector<Connection> connections_;
    };

  } // namespace detail
} // namespace rtctl
