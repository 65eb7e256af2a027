// One data port connection as seen by its port: its identity, merged
// properties and the operations the port calls on it.
#ifndef RTM_CONNECTORBASE_H
#define RTM_CONNECTORBASE_H

#include <coil/Properties.h>
#include <rtm/CdrBufferBase.h>
#include <rtm/DataPortStatus.h>

#include <string>
#include <vector>

namespace RTC
{
  // name and id of the connector profile, its ports as stringified
  // object references, and the merged connector properties (the port's
  // configuration, then the profile's "dataport." keys, then the keys of
  // the port's own side, prefixes removed).
  struct ConnectorInfo
  {
    ConnectorInfo() {}
    ConnectorInfo(const char* name_, const char* id_, std::vector<std::string> ports_,
                  const coil::Properties& properties_)
      : name(name_), id(id_), ports(std::move(ports_)), properties(properties_)
    {
    }

    std::string name;
    std::string id;
    std::vector<std::string> ports;
    coil::Properties properties;
  };

  typedef std::vector<ConnectorInfo> ConnectorInfoList;

  class ConnectorBase : public DataPortStatus
  {
  public:
    typedef DataPortStatus::Enum ReturnCode;

    virtual ~ConnectorBase() {}

    virtual const ConnectorInfo& profile() const = 0;
    virtual const char* id() const = 0;
    virtual const char* name() const = 0;
    // Called on component activation and deactivation.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
  };

  // The InPort end of a connection: hands out the data it received.
  class InPortConnector : public ConnectorBase
  {
  public:
    // One datum from the connection's buffer, per the buffer's policies.
    virtual ReturnCode read(CdrDatum& datum) = 0;
    // The buffer the connection fills (the port's shared buffer).
    virtual CdrBufferBase* getBuffer() = 0;
  };

  // The OutPort end of a connection: sends data to the peer.
  class OutPortConnector : public ConnectorBase
  {
  public:
    // Sends (or queues, per subscription type) one datum.
    virtual ReturnCode write(const CdrDatum& datum) = 0;
  };
} // namespace RTC

#endif // RTM_CONNECTORBASE_H
