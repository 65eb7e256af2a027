// The type-independent part of a data OutPort.
//
// Push connections over "corba_cdr" with the subscription types "flush"
// (one put per write, in the writer's thread), "new" (a sender thread woken
// by every write) and "periodic" (a sender thread at "publisher.push_rate"
// Hz). A connection whose put raises is dropped by the next write. Pull
// connections over "corba_cdr" keep what is written in a buffer of their
// own (by default only the latest datum) and hand it out through an
// OpenRTM::OutPortCdr object whenever the receiver asks.
#ifndef RTM_OUTPORTBASE_H
#define RTM_OUTPORTBASE_H

#include <coil/Properties.h>
#include <rtm/CdrBufferBase.h>
#include <rtm/ConnectorBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/DataPortStatus.h>
#include <rtm/PortBase.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class OutPortBase : public PortBase, public DataPortStatus, public DataPortListeners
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
    ReturnCode_t connect(ConnectorProfile& connector_profile)
      RTM_THROWS(CORBA::SystemException) override;

    // The profile, with "dataport.data_value" brought up to the last
    // written value first.
    PortProfile* get_port_profile() RTM_THROWS(CORBA::SystemException) override;

    // The Any for "dataport.data_value" from a datum this port marshalled.
    typedef std::function<CORBA::Any(const CdrDatum&)> DataValueDecoder;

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
    // Records the datum last written. "dataport.data_value" is decoded
    // from it only when the profile is asked for, so that a write costs
    // no copy of the value. Set by the typed port at construction.
    void setLastWritten(const CdrDatum& datum);
    void setDataValueDecoder(DataValueDecoder decoder);

    coil::Properties m_properties;
    std::vector<std::string> m_providerTypes;
    std::vector<std::string> m_consumerTypes;
    std::vector<OutPortConnector*> m_connectors; // owned; under m_connectorsMutex
    bool m_littleEndian;

  private:
    // Creates the OutPortCdr provider of a pull connection and publishes
    // it in the profile.
    ReturnCode_t publishPull(ConnectorProfile& connector_profile, coil::Properties merged);
    // RTC_ERROR when the pull connection's publish step made no connector.
    ReturnCode_t checkPullConnector(const ConnectorProfile& connector_profile);
    void refreshDataValue();

    mutable std::mutex m_statusMutex; // guards m_statusList
    DataPortStatusList m_statusList;
    std::mutex m_lastWrittenMutex; // guards m_lastWritten; before m_profile_mutex
    CdrDatum m_lastWritten;        // empty once applied to the profile
    DataValueDecoder m_dataValueDecoder;
  };
} // namespace RTC

#endif // RTM_OUTPORTBASE_H
