/*
 * Manages the connectors of a data output port and writes data to them. When a connection is made,
 * publishInterfaces() creates the connector for pull flow, while subscribeInterfaces() creates it
 * for push flow and for pull flow only checks that it is there; unsubscribeInterfaces() deletes
 * either kind. writeToConnectors() hands data to each connector and then disconnects the lost
 * ones. Separately, the last written datum is stored and decoded into the port profile only when
 * the profile is requested. Connectors, statuses, profile and last datum have separate mutexes.
 */
#include <rtm/OutPortBase.h>

#include "detail/ConnectorList.h"
#include "detail/ConnectorProperties.h"
#include "detail/DataPortInit.h"
#include "detail/DataPortKeys.h"
#include "detail/OutPortPushConnector.h"
#include "detail/PortOrb.h"
#include "detail/PullConnectors.h"

#include <rtm/CdrRingBuffer.h>

#include <rtm/NVUtil.h>

namespace RTC
{
  namespace key = detail::key;
  namespace value = detail::value;

  OutPortBase::OutPortBase(const char* name, const char* data_type)
    : PortBase(name), m_providerTypes{value::corbaCdr}, m_consumerTypes{value::corbaCdr},
      m_littleEndian(true)
  {
    addProperty(key::portType, value::dataOutPort);
    addProperty(key::dataType, data_type);
    addProperty(key::subscriptionType, value::outPortSubscriptions);
  }

  OutPortBase::~OutPortBase()
  {
    deactivateServant();
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    detail::deleteAll(m_connectors, *m_listeners);
  }

  coil::Properties& OutPortBase::properties()
  {
    return m_properties;
  }

  void OutPortBase::init(coil::Properties& prop)
  {
    m_properties << prop;
    // Data is pushed through a consumer and pulled from a provider.
    detail::DataPortInit settings = detail::readPortConfiguration(
      prop, {value::corbaCdr}, key::consumerTypes, key::providerTypes);
    m_consumerTypes = settings.pushTypes;
    m_providerTypes = settings.pullTypes;
    setConnectionLimit(settings.connectionLimit);

    std::lock_guard<std::mutex> lock(m_profile_mutex);
    detail::appendConfigurationEntries(m_profile.properties, prop, settings);
  }

  const std::vector<OutPortConnector*>& OutPortBase::connectors()
  {
    return m_connectors;
  }

  // Returns a list built under the lock, so callers can go through it while connections come and
  // go.
  ConnectorInfoList OutPortBase::getConnectorProfiles()
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorInfos(m_connectors);
  }

  // Takes no lock of its own: getConnectorProfiles() locks m_connectorsMutex, which is not
  // recursive, so locking it here as well would deadlock.
  std::vector<std::string> OutPortBase::getConnectorIds()
  {
    return detail::connectorIds(getConnectorProfiles());
  }

  std::vector<std::string> OutPortBase::getConnectorNames()
  {
    return detail::connectorNames(getConnectorProfiles());
  }

  // The connector stays owned by the port. The lock ends with this call, so the pointer must not
  // be used after the connection has been removed.
  OutPortConnector* OutPortBase::getConnectorById(const char* id)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorById(m_connectors, id);
  }

  OutPortConnector* OutPortBase::getConnectorByName(const char* name)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorByName(m_connectors, name);
  }

  // Copies into prof while the lock is held, so unlike the pointer from getConnectorById() the
  // result outlives the connector.
  bool OutPortBase::getConnectorProfileById(const char* id, ConnectorInfo& prof)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::copyProfile(detail::connectorById(m_connectors, id), prof);
  }

  bool OutPortBase::getConnectorProfileByName(const char* name, ConnectorInfo& prof)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::copyProfile(detail::connectorByName(m_connectors, name), prof);
  }

  void OutPortBase::activateInterfaces()
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    for (OutPortConnector* connector : m_connectors)
      connector->activate();
  }

  void OutPortBase::deactivateInterfaces()
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    for (OutPortConnector* connector : m_connectors)
      connector->deactivate();
  }

  bool OutPortBase::isLittleEndian()
  {
    return m_littleEndian;
  }

  ReturnCode_t OutPortBase::connect(ConnectorProfile& connector_profile)
  {
    // Has to happen before the base class takes over, so that the entry is part of the profile it
    // works on.
    detail::addDefaultEndian(connector_profile);
    return PortBase::connect(connector_profile);
  }

  PortProfile* OutPortBase::get_port_profile()
  {
    // Brings the data value up to date first, so that the profile returned below shows the last
    // written datum.
    refreshDataValue();
    return PortBase::get_port_profile();
  }

  // The result of _publishInterfaces() comes first, before any property is examined. The buffer
  // length is checked for both flows, so a bad value is refused here even for push, whose
  // connector is only made in subscribeInterfaces().
  ReturnCode_t OutPortBase::publishInterfaces(ConnectorProfile& connector_profile)
  {
    ReturnCode_t limit = _publishInterfaces();
    if (limit != RTC_OK)
      return limit;
    coil::Properties merged =
      detail::mergeConnectorProperties(m_properties, connector_profile, detail::PortSide::out);
    detail::DataFlow flow = detail::DataFlow::push;
    ReturnCode_t checked = detail::checkDataFlow(merged, getName(), rtclog, flow);
    if (checked == RTC_OK)
      checked = detail::checkBufferLength(merged, getName(), rtclog);
    if (checked != RTC_OK || flow == detail::DataFlow::push)
      return checked;
    return publishPull(connector_profile, merged);
  }

  // Creates the provider, announces it in the connector profile and adds the connector. The
  // failing paths return before the profile or m_connectors is changed, so they leave nothing to
  // undo.
  ReturnCode_t OutPortBase::publishPull(ConnectorProfile& connector_profile,
                                        coil::Properties merged)
  {
    ReturnCode_t checked = detail::checkCorbaCdr(merged, m_providerTypes, getName(), rtclog);
    if (checked != RTC_OK)
      return checked;
    // Provider and connector share this one buffer; shared ownership keeps it alive for as long as
    // either holds it. The length given here is the starting value, and init() runs only if the
    // connection has a buffer node.
    std::shared_ptr<CdrBufferBase> buffer =
      std::make_shared<CdrRingBuffer>(detail::pullBufferLength);
    const coil::Properties* bufferConfig = merged.findNode(key::bufferNode);
    if (bufferConfig != nullptr)
      buffer->init(*bufferConfig);

    detail::OutPortCdrProvider* provider;
    try
      {
        provider = detail::OutPortCdrProvider::create(buffer);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR(("%s: no OutPortCdr object could be created (%s)", getName(), e._name()));
        return RTC::BAD_PARAMETER;
      }
    OpenRTM::OutPortCdr_var ref = provider->reference();
    // The same object is announced twice, once as a string and once as an object reference.
    detail::appendEntry(connector_profile.properties,
                        NVUtil::newNV(key::outportIor, detail::objectToString(ref).c_str()));
    detail::appendEntry(connector_profile.properties, NVUtil::newNV(key::outportRef, ref.in()));
    detail::addConnector(m_connectors,
                         new detail::OutPortPullConnector(
                           detail::makeConnectorInfo(connector_profile, merged), provider, buffer),
                         *m_listeners);
    return RTC_OK;
  }

  // For push flow this builds a consumer from the profile, wraps it in a publisher and wraps that
  // in a connector. Each step can fail before the connector is added, and unique_ptr then frees
  // what was built so far.
  ReturnCode_t OutPortBase::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    coil::Properties merged =
      detail::mergeConnectorProperties(m_properties, connector_profile, detail::PortSide::out);
    detail::DataFlow flow = detail::DataFlow::push;
    ReturnCode_t checked = detail::checkDataFlow(merged, getName(), rtclog, flow);
    // For pull flow the interface type was already checked in publishPull(), against the provider
    // types instead of the consumer types.
    if (checked == RTC_OK && flow == detail::DataFlow::push)
      checked = detail::checkCorbaCdr(merged, m_consumerTypes, getName(), rtclog);
    // The byte order is validated but not used: this port always marshals
    // little-endian data, as every peer expects by default.
    if (checked == RTC_OK)
      checked = detail::checkByteOrder(merged, getName(), rtclog);
    if (checked != RTC_OK)
      return checked;
    if (flow == detail::DataFlow::pull)
      return checkPullConnector(connector_profile);

    std::unique_ptr<detail::InPortCdrConsumer> consumer =
      detail::InPortCdrConsumer::fromProfile(connector_profile, getName());
    if (!consumer)
      return RTC::BAD_PARAMETER;
    ConnectorInfo info = detail::makeConnectorInfo(connector_profile, merged);
    // Must be done before the consumer is moved into the publisher below; afterwards this pointer
    // is empty.
    consumer->setListeners(info, m_listeners);
    std::unique_ptr<detail::Publisher> publisher =
      detail::createPublisher(merged, std::move(consumer), rtclog);
    if (!publisher)
      return RTC::RTC_ERROR;
    detail::addConnector(m_connectors,
                         new detail::OutPortPushConnector(std::move(info), std::move(publisher)),
                         *m_listeners);
    return RTC_OK;
  }

  // Relies on publishInterfaces() having run for the same connector id. It creates nothing, and an
  // unknown id is an error.
  ReturnCode_t OutPortBase::checkPullConnector(const ConnectorProfile& connector_profile)
  {
    const char* id = connector_profile.connector_id;
    if (detail::connectorById(m_connectors, id) != nullptr)
      return RTC_OK;
    RTC_ERROR(("%s: no connector for id %s", getName(), id));
    return RTC::RTC_ERROR;
  }

  void OutPortBase::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    detail::deleteConnector(m_connectors, static_cast<const char*>(connector_profile.connector_id),
                            *m_listeners);
  }

  // Calls nextDatum once per connector, so without connections no datum is requested. Returns true
  // only if there is at least one connector and each reported PORT_OK: one PORT_OK and one
  // CONNECTION_LOST give false, although the first connector got its data.
  bool OutPortBase::writeToConnectors(const std::function<const CdrDatum&()>& nextDatum)
  {
    DataPortStatusList statuses;
    // Lost connections are remembered by id and handled after the loop, without the lock, because
    // removing a connector from m_connectors while iterating would invalidate the iteration.
    std::vector<std::string> lost;
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      for (OutPortConnector* connector : m_connectors)
        {
          DataPortStatus::Enum status = connector->write(nextDatum());
          statuses.push_back(status);
          if (status == CONNECTION_LOST)
            lost.emplace_back(connector->id());
        }
    }
    {
      // The list is replaced as a whole, so statusList() sees the results of one write and not a
      // mixture of two.
      std::lock_guard<std::mutex> lock(m_statusMutex);
      m_statusList = statuses;
    }
    for (const std::string& id : lost)
      {
        RTC_WARN(("%s: connection %s is lost; disconnecting", getName(), id.c_str()));
        ConnectorProfile profile;
        // The callback runs before disconnect(), while the connection's profile can still be
        // looked up.
        if (m_onConnectionLost != nullptr && findConnProfile(id.c_str(), profile))
          (*m_onConnectionLost)(profile);
        disconnect(id.c_str());
      }
    // all_of() is true for an empty range, so a write without connections needs its own answer.
    if (statuses.empty())
      return false;
    return std::all_of(statuses.begin(), statuses.end(),
                       [](DataPortStatus::Enum s) { return s == PORT_OK; });
  }

  DataPortStatusList OutPortBase::statusList() const
  {
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_statusList;
  }

  void OutPortBase::setDataValue(const CORBA::Any& value)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    CORBA::Long index = NVUtil::find_index(m_profile.properties, key::dataValue);
    // An existing entry is overwritten in place, so repeated calls do not make the property list
    // grow.
    if (index >= 0)
      {
        m_profile.properties[static_cast<CORBA::ULong>(index)].value = value;
        return;
      }
    detail::appendEntry(m_profile.properties, NVUtil::newNVAny(key::dataValue, value));
  }

  // Only stores the datum, replacing the one before. Data overwritten before the next profile
  // request are never decoded, which keeps that cost out of writing.
  void OutPortBase::setLastWritten(const CdrDatum& datum)
  {
    std::lock_guard<std::mutex> lock(m_lastWrittenMutex);
    m_lastWritten = datum;
  }

  void OutPortBase::setDataValueDecoder(DataValueDecoder decoder)
  {
    m_dataValueDecoder = std::move(decoder);
  }

  void OutPortBase::refreshDataValue()
  {
    // Held while decoding, so that concurrent refreshes apply the data in
    // the order they were written. Taken before m_profile_mutex.
    std::lock_guard<std::mutex> lock(m_lastWrittenMutex);
    // Without a decoder the datum is kept, so a refresh after one has been set can still use it.
    if (!m_lastWritten.data || !m_dataValueDecoder)
      return;
    setDataValue(m_dataValueDecoder(m_lastWritten));
    // Clearing the datum makes further profile requests skip the decoding until something new is
    // written. It comes last, so a decoder that throws leaves the datum in place.
    m_lastWritten = CdrDatum();
  }
} // namespace RTC
