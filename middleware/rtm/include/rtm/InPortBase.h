// The type-independent part of a data InPort.
//
// Every connection of the port delivers into one shared ring buffer (8
// entries, overwrite when full, readback when empty by default), created
// with the port. A connection's "buffer.*" properties re-initialise it.
// Push and pull connections over "corba_cdr" are offered. A push
// connection gets its own OpenRTM::InPortCdr object, published in the
// connector profile, into which the sender puts its data; a pull connection
// asks the sender's OpenRTM::OutPortCdr object for a datum at every read,
// waiting at most its "pull_timeout" (seconds; 2 by default) for the answer.
#ifndef RTM_INPORTBASE_H
#define RTM_INPORTBASE_H

#include <coil/Properties.h>
#include <rtm/CdrBufferBase.h>
#include <rtm/ConnectorBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/DataPortStatus.h>
#include <rtm/PortBase.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace RTC
{
  class InPortBase : public PortBase, public DataPortStatus, public DataPortListeners
  {
  public:
    // Adds "port.port_type", "dataport.data_type" and
    // "dataport.subscription_type" to the profile properties.
    InPortBase(const char* name, const char* data_type);
    ~InPortBase() override;

    // The port configuration (after init).
    coil::Properties& properties();

    // Called once when the port is added to its component, with the port's
    // configuration node: every leaf becomes a profile property, then
    // "dataport.dataflow_type" and "dataport.interface_type" follow;
    // "connection_limit", "provider_types" and "consumer_types" are read.
    void init(coil::Properties& prop);

    // Takes one datum into the bound value.
    virtual bool read() = 0;

    // The connections, in connection order. Use under the port's
    // connection lock only.
    const std::vector<InPortConnector*>& connectors();
    ConnectorInfoList getConnectorProfiles();
    std::vector<std::string> getConnectorIds();
    std::vector<std::string> getConnectorNames();
    InPortConnector* getConnectorById(const char* id);
    InPortConnector* getConnectorByName(const char* name);
    bool getConnectorProfileById(const char* id, ConnectorInfo& prof);
    bool getConnectorProfileByName(const char* name, ConnectorInfo& prof);

    void activateInterfaces() override;
    void deactivateInterfaces() override;

    // The byte order this port marshals in: always little-endian.
    bool isLittleEndian();

    // Adds "dataport.serializer.cdr.endian" = "little,big" when missing,
    // then connects.
    ReturnCode_t connect(ConnectorProfile& connector_profile)
      RTM_THROWS(CORBA::SystemException) override;

    // Whether received octets (plain CDR from octet 0 in the given byte
    // order) decode as one value of the port's type.
    typedef std::function<bool(const CORBA::Octet* octets, std::size_t size, bool littleEndian)>
      DatumCheck;

  protected:
    // Received octets that fail the check are refused by put with
    // PORT_ERROR and never reach the buffer. Set by the typed port before
    // any connection exists.
    void setDatumCheck(DatumCheck check);

    ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) override;
    ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) override;
    void unsubscribeInterfaces(const ConnectorProfile& connector_profile) override;

    // True when there is no connection or the shared buffer holds no
    // unread datum. When the first connection pulls, its sender is asked
    // first, and a datum other than the one read last counts as unread (a
    // sender that is gone is disconnected). Takes the connection lock.
    bool bufferEmpty();
    // One datum from the first connection. Takes the connection lock.
    // PRECONDITION_NOT_MET when there is no connection. A pull connection
    // whose sender is gone (CONNECTION_LOST) is disconnected.
    DataPortStatus::Enum readFromFirstConnector(CdrDatum& datum);

    bool m_singlebuffer;
    // Shared with the providers, which may still be serving a put while
    // the port goes away.
    std::shared_ptr<CdrBufferBase> m_thebuffer;
    coil::Properties m_properties;
    std::vector<std::string> m_providerTypes;
    std::vector<std::string> m_consumerTypes;
    std::vector<InPortConnector*> m_connectors; // owned; under m_connectorsMutex
    bool m_littleEndian;

  private:
    // Disconnects the connection of that id, unless the id is empty.
    void dropLostConnection(const std::string& id);
    // Makes the pull connection from the provider the OutPort published.
    ReturnCode_t subscribePull(const ConnectorProfile& connector_profile, coil::Properties merged);

    DatumCheck m_datumCheck;
  };
} // namespace RTC

#endif // RTM_INPORTBASE_H
