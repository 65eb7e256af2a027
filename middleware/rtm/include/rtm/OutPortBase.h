// The type-independent part of a data OutPort.
//
// Push connections over "corba_cdr" with the subscription types "flush"
// (one put per write, in the writer's thread), "new" (a sender thread woken
// by every write) and "periodic" (a sender thread at "publisher.push_rate"
// Hz). A connection whose put raises is dropped by the next write.
#ifndef RTM_OUTPORTBASE_H
#define RTM_OUTPORTBASE_H

#include <coil/Properties.h>
#include <rtm/CdrBufferBase.h>
#include <rtm/ConnectorBase.h>
#include <rtm/DataPortStatus.h>
#include <rtm/PortBase.h>

#include <functional>
#include <string>
#include <vector>

namespace RTC
{
  class OutPortBase : public PortBase, public DataPortStatus
  {
  public:
    // Adds "port.port_type", "dataport.data_type" and
    // "dataport.subscription_type" to the profile properties.
    OutPortBase(const char* name, const char* data_type);
    ~OutPortBase() override;

    coil::Properties& properties();

    // As InPortBase::init: the node's leaves, then
    // "dataport.dataflow_type" and "dataport.interface_type";
    // "connection_limit" and "consumer_types"/"provider_types" are read.
    void init(coil::Properties& prop);

    // Writes the bound value.
    virtual bool write() = 0;

    // The connections, in connection order. Use under the port's
    // connection lock only.
    const std::vector<OutPortConnector*>& connectors();
    ConnectorInfoList getConnectorProfiles();
    std::vector<std::string> getConnectorIds();
    std::vector<std::string> getConnectorNames();
    OutPortConnector* getConnectorById(const char* id);
    OutPortConnector* getConnectorByName(const char* name);
    bool getConnectorProfileById(const char* id, ConnectorInfo& prof);
    bool getConnectorProfileByName(const char* name, ConnectorInfo& prof);

    // Resume / suspend the periodic senders.
    void activateInterfaces() override;
    void deactivateInterfaces() override;

    bool isLittleEndian();

    // Adds "dataport.serializer.cdr.endian" = "little,big" when missing,
    // then connects.
    ReturnCode_t connect(ConnectorProfile& connector_profile) override;

  protected:
    ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) override;
    ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) override;
    void unsubscribeInterfaces(const ConnectorProfile& connector_profile) override;

    // Sends one datum over every connection, in order: nextDatum is called
    // once per connection for the octets to send to it. Records each
    // connection's status, then disconnects the connections that were
    // lost. False when there is no connection or any status is not PORT_OK.
    bool writeToConnectors(const std::function<const CdrDatum&()>& nextDatum);
    // The statuses of the last write, one per connection.
    DataPortStatusList statusList() const;
    // Replaces "dataport.data_value" in the profile properties.
    void setDataValue(const CORBA::Any& value);

    coil::Properties m_properties;
    std::vector<std::string> m_providerTypes;
    std::vector<std::string> m_consumerTypes;
    std::vector<OutPortConnector*> m_connectors; // owned; under m_connectorsMutex
    bool m_littleEndian;

  private:
    mutable std::mutex m_statusMutex; // guards m_statusList
    DataPortStatusList m_statusList;
  };
} // namespace RTC

#endif // RTM_OUTPORTBASE_H
