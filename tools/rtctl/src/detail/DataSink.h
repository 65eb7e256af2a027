// A connection of the tool's own to an InPort, through which it sends data
// as a sender would.
#ifndef RTCTL_DETAIL_DATA_SINK_H
#define RTCTL_DETAIL_DATA_SINK_H

#include "DataPort.hh"
#include "RTC.hh"

#include <string>
#include <vector>

#include "detail/PortClient.h"
#include "detail/Session.h"

namespace rtctl
{
  namespace detail
  {

    // Connects to the InPort at port for the life of the object (push,
    // corba_cdr, the InPort alone in the profile: it publishes the object
    // that takes the data) and disconnects at the end. Throws ToolError when
    // the port is no InPort or refuses the connection.
    class DataSink
    {
    public:
      // byteOrder: "little" or "big", the order of the data to be sent.
      DataSink(Session& session, const PortClient& port, const std::string& connectionName,
               const std::string& byteOrder = "little");
      ~DataSink();
      DataSink(const DataSink&) = delete;
      DataSink& operator=(const DataSink&) = delete;

      // dataport.data_type of the InPort.
      const std::string& dataType() const { return m_dataType; }
      const std::string& target() const { return m_port.target(); }
      // Sends one datum; a failure (a remote one, or a status other than
      // PORT_OK) is returned as its description, empty on success.
      std::string put(const unsigned char* data, std::size_t size);
      // Stays connected for a while after the last datum was taken: an InPort
      // reads only while it has a connection, and one with no other would
      // never see the data if the connection were dropped at once.
      void linger() const;

    private:
      PortClient m_port;
      std::string m_dataType;
      RTC::ConnectorProfile m_profile;
      OpenRTM::InPortCdr_var m_inport;
    };

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_DATA_SINK_H
