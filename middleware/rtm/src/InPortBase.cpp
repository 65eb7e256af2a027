/*
 * Manages the connections of a receiving port. A connection is set up in two steps:
 * publishInterfaces() checks the settings and, for push, creates the provider and its connector;
 * subscribeInterfaces() then fixes the byte order for push or creates the whole connector for
 * pull. Connectors made here share the one buffer m_thebuffer and are owned by m_connectors. Reads
 * go through the first connector, and a connection found lost is disconnected once the list's lock
 * is released.
 */
#include <rtm/InPortBase.h>

#include "detail/ConnectorList.h"
#include "detail/ConnectorProperties.h"
#include "detail/DataPortKeys.h"
#include "detail/DataPortInit.h"
#include "detail/InPortPushConnector.h"
#include "detail/PullConnectors.h"
#include "detail/PortOrb.h"
#include "detail/ReleasedBehaviour.h"

#include <rtm/CdrRingBuffer.h>
#include <rtm/NVUtil.h>

namespace RTC
{
  using detail::InPortPushConnector;
  namespace key = detail::key;
  namespace value = detail::value;

  InPortBase::InPortBase(const char* name, const char* data_type)
    : PortBase(name), m_singlebuffer(true), m_thebuffer(std::make_shared<CdrRingBuffer>()),
      m_providerTypes{value::corbaCdr}, m_consumerTypes{value::corbaCdr}, m_littleEndian(true)
  {
    addProperty(key::portType, value::dataInPort);
    addProperty(key::dataType, data_type);
    addProperty(key::subscriptionType, value::anySubscription);
  }

  InPortBase::~InPortBase()
  {
    // The servant goes first, before the connectors its operations work on are deleted.
    deactivateServant();
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    detail::deleteAll(m_connectors, *m_listeners);
  }

  coil::Properties& InPortBase::properties()
  {
    return m_properties;
  }

  void InPortBase::init(coil::Properties& prop)
  {
    // Kept because each later connection merges these port settings with its own profile.
    m_properties << prop;
    // Push data arrives through a provider, pulled data through a consumer.
    detail::DataPortInit settings = detail::readPortConfiguration(
      prop, {value::corbaCdr}, key::providerTypes, key::consumerTypes);
    m_providerTypes = settings.pushTypes;
    m_consumerTypes = settings.pullTypes;
    setConnectionLimit(settings.connectionLimit);

    std::lock_guard<std::mutex> lock(m_profile_mutex);
    detail::appendConfigurationEntries(m_profile.properties, prop, settings);
  }

  const std::vector<InPortConnector*>& InPortBase::connectors()
  {
    return m_connectors;
  }

  ConnectorInfoList InPortBase::getConnectorProfiles()
  {
    // The infos are gathered under the lock; getConnectorIds() and getConnectorNames() build on
    // this result and so need no lock of their own.
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorInfos(m_connectors);
  }

  std::vector<std::string> InPortBase::getConnectorIds()
  {
    return detail::connectorIds(getConnectorProfiles());
  }

  std::vector<std::string> InPortBase::getConnectorNames()
  {
    return detail::connectorNames(getConnectorProfiles());
  }

  // The lock covers the search only. The list keeps ownership of the connector, so the pointer is
  // good only until that connection is removed.
  InPortConnector* InPortBase::getConnectorById(const char* id)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorById(m_connectors, id);
  }

  InPortConnector* InPortBase::getConnectorByName(const char* name)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::connectorByName(m_connectors, name);
  }

  bool InPortBase::getConnectorProfileById(const char* id, ConnectorInfo& prof)
  {
    // Held through the copy as well, so the connector cannot be deleted between being found and
    // being copied.
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::copyProfile(detail::connectorById(m_connectors, id), prof);
  }

  bool InPortBase::getConnectorProfileByName(const char* name, ConnectorInfo& prof)
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return detail::copyProfile(detail::connectorByName(m_connectors, name), prof);
  }

  void InPortBase::activateInterfaces()
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    for (InPortConnector* connector : m_connectors)
      connector->activate();
  }

  void InPortBase::deactivateInterfaces()
  {
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    for (InPortConnector* connector : m_connectors)
      connector->deactivate();
  }

  bool InPortBase::isLittleEndian()
  {
    return m_littleEndian;
  }

  ReturnCode_t InPortBase::connect(ConnectorProfile& connector_profile)
  {
    // Must come before the base class call, which hands this same profile on.
    detail::addDefaultEndian(connector_profile);
    return PortBase::connect(connector_profile);
  }

  // Set this before connecting: a provider gets its own copy of the check when publishInterfaces()
  // creates it, and a provider without a check refuses every datum.
  void InPortBase::setDatumCheck(DatumCheck check)
  {
    m_datumCheck = std::move(check);
  }

  ReturnCode_t InPortBase::publishInterfaces(ConnectorProfile& connector_profile)
  {
    // Asked first, so a refused connection leaves the buffer and the profile untouched.
    ReturnCode_t limit = _publishInterfaces();
    if (limit != RTC_OK)
      return limit;

    coil::Properties merged =
      detail::mergeConnectorProperties(m_properties, connector_profile, detail::PortSide::in);
    // Only a starting value; checkDataFlow() receives it to fill in, and the type check below
    // depends on it. Push is compared with the provider types, pull with the consumer types.
    detail::DataFlow flow = detail::DataFlow::push;
    ReturnCode_t checked = detail::checkDataFlow(merged, getName(), rtclog, flow);
    if (checked == RTC_OK)
      checked = detail::checkCorbaCdr(
        merged, flow == detail::DataFlow::push ? m_providerTypes : m_consumerTypes, getName(),
        rtclog);
    if (checked == RTC_OK)
      checked = detail::checkBufferLength(merged, getName(), rtclog);
    if (checked != RTC_OK)
      return checked;

    // The buffer belongs to the port, not to the connection, so a connection that brings buffer
    // settings initialises the buffer that existing connections use too. This happens for push and
    // pull alike.
    const coil::Properties* bufferConfig = merged.findNode(key::bufferNode);
    if (bufferConfig != nullptr)
      m_thebuffer->init(*bufferConfig);
    // A pull connection is made once the OutPort has published its
    // provider (subscribeInterfaces).
    if (flow == detail::DataFlow::pull)
      return RTC_OK;

    detail::InPortCdrProvider* provider;
    try
      {
        provider = detail::InPortCdrProvider::create(m_thebuffer, m_datumCheck, getName());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR(("%s: no InPortCdr object could be created (%s)", getName(), e._name()));
        return RTC::BAD_PARAMETER;
      }
    OpenRTM::InPortCdr_var ref = provider->reference();
    // The same object is published twice, as a string and as a reference; the sending side's
    // InPortCdrConsumer::fromProfile() looks it up by the same two keys.
    detail::appendEntry(connector_profile.properties,
                        NVUtil::newNV(key::inportIor, detail::objectToString(ref).c_str()));
    detail::appendEntry(connector_profile.properties, NVUtil::newNV(key::inportRef, ref.in()));

    ConnectorInfo info = detail::makeConnectorInfo(connector_profile, merged);
    // The provider gets its own copy of info, so this has to precede the move into the connector
    // below. It also has to be done before the profile is returned, so that the first put from the
    // peer finds its listeners.
    provider->setListeners(info, m_listeners);
    detail::addConnector(
      m_connectors, new InPortPushConnector(std::move(info), provider, m_thebuffer), *m_listeners);
    return RTC_OK;
  }

  ReturnCode_t InPortBase::subscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    coil::Properties merged =
      detail::mergeConnectorProperties(m_properties, connector_profile, detail::PortSide::in);
    detail::DataFlow flow = detail::DataFlow::push;
    ReturnCode_t checked = detail::checkDataFlow(merged, getName(), rtclog, flow);
    if (checked == RTC_OK)
      checked = detail::checkByteOrder(merged, getName(), rtclog);
    if (checked != RTC_OK)
      return checked;
    if (flow == detail::DataFlow::pull)
      return subscribePull(connector_profile, merged);

    // The connector was made by publishInterfaces(). The cast gives null both for an unknown id
    // and for a connector that is not a push connector, and either ends in the error below.
    InPortPushConnector* connector = dynamic_cast<InPortPushConnector*>(detail::connectorById(
      m_connectors, static_cast<const char*>(connector_profile.connector_id)));
    if (connector == nullptr)
      {
        RTC_ERROR(("%s: no connector for id %s", getName(),
                   static_cast<const char*>(connector_profile.connector_id)));
        return RTC::RTC_ERROR;
      }
    // The provider starts out as little-endian; the order agreed with the peer is known only in
    // this second step.
    connector->setLittleEndian(detail::negotiatedByteOrder(merged) == detail::ByteOrder::little);
    return RTC_OK;
  }

  // Nothing is added to the list until both the timeout and the consumer are at hand, so a failure
  // on the way leaves no connector behind.
  ReturnCode_t InPortBase::subscribePull(const ConnectorProfile& connector_profile,
                                         coil::Properties merged)
  {
    // Pulled data is always taken as little-endian, the order every
    // OutPort of this layer marshals in; the negotiated order was checked
    // above.
    const std::optional<std::chrono::milliseconds> timeout =
      detail::pullTimeout(merged, getName(), rtclog);
    if (!timeout)
      return RTC::BAD_PARAMETER;
    std::unique_ptr<detail::OutPortCdrConsumer> consumer =
      detail::OutPortCdrConsumer::fromProfile(connector_profile, m_datumCheck, *timeout, getName());
    if (!consumer)
      return RTC::BAD_PARAMETER;
    detail::addConnector(
      m_connectors,
      new detail::InPortPullConnector(detail::makeConnectorInfo(connector_profile, merged),
                                      std::move(consumer), m_thebuffer),
      *m_listeners);
    return RTC_OK;
  }

  void InPortBase::unsubscribeInterfaces(const ConnectorProfile& connector_profile)
  {
    detail::deleteConnector(m_connectors, static_cast<const char*>(connector_profile.connector_id),
                            *m_listeners);
  }

  // With no connection the answer is true, whatever the buffer may still hold.
  bool InPortBase::bufferEmpty()
  {
    bool empty;
    std::string lost;
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      if (m_connectors.empty())
        return true;
      detail::InPortPullConnector* pull =
        dynamic_cast<detail::InPortPullConnector*>(m_connectors.front());
      // For a pull connection the data may still be with the sender, so it is fetched before the
      // buffer is looked at. Even when the fetch finds the connection lost, data already in the
      // buffer still counts as not empty.
      if (pull != nullptr && !detail::behavesAsReleased("isnew-local-only") &&
          pull->fetchNew() == CONNECTION_LOST)
        lost = pull->id();
      empty = m_connectors.front()->getBuffer()->empty();
    }
    // Called after the lock is released: m_connectorsMutex is not recursive, and disconnecting
    // changes the list it guards.
    dropLostConnection(lost);
    return empty;
  }

  DataPortStatus::Enum InPortBase::readFromFirstConnector(CdrDatum& datum)
  {
    DataPortStatus::Enum status;
    std::string lost;
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      if (m_connectors.empty())
        return PRECONDITION_NOT_MET;
      // Reading from the first connector is enough, as connectors made here all work on the same
      // buffer.
      status = m_connectors.front()->read(datum);
      // The id is copied while the lock is held, because the connector may be gone once it is
      // released.
      if (status == CONNECTION_LOST)
        lost = m_connectors.front()->id();
    }
    dropLostConnection(lost);
    return status;
  }

  void InPortBase::dropLostConnection(const std::string& id)
  {
    // A pull connection whose sender is gone is dropped, as a sender
    // drops a push connection whose receiver is gone.
    if (id.empty())
      return;
    RTC_WARN(("%s: connection %s is lost; disconnecting", getName(), id.c_str()));
    disconnect(id.c_str());
  }

} // namespace RTC
