/*
 * Implements the port side of making, tracking and ending connections. connect() hands the profile
 * to the first port it lists, and each port passes it on to the next one from notify_connect():
 * interfaces are published on the way down the list and subscribed on the way back. Disconnecting
 * walks the same list through notify_disconnect(). m_connectorsMutex guards a port's own
 * connection steps and m_making, while m_profile_mutex guards the profile data; where both are
 * needed, m_connectorsMutex is taken first. Neither is held while the next port is called. The
 * port is also a CORBA servant, and its deactivation waits for requests still running in it.
 */
#include <rtm/PortBase.h>

#include "detail/DataPortKeys.h"
#include "detail/KeyLevels.h"
#include "detail/PortOrb.h"

#include <coil/UUID.h>
#include <rtm/NVUtil.h>
#include <rtm/PeerFailure.h>

#include <omniORB4/omniORB.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace RTC
{
  namespace
  {
    const char* const unknownOwner = "unknown";

    // How long a deactivation waits for the requests still running in the
    // port (one may be waiting for a peer port's answer).
    const std::chrono::seconds releaseTimeout(10);

    // How long the liveness sweep waits for each peer port's answer.
    const CORBA::ULong peerCheckTimeoutMs = 2000;

    // The index of port in the list by object equivalence, or -1.
    CORBA::Long indexOfPort(const PortServiceList& ports, PortService_ptr port)
    {
      // Nil entries are skipped, as no method can be called on them. Equivalence is used because
      // two references to one port need not be the same pointer.
      for (CORBA::ULong i = 0; i < ports.length(); ++i)
        if (!CORBA::is_nil(ports[i]) && ports[i]->_is_equivalent(port))
          return static_cast<CORBA::Long>(i);
      return -1;
    }

    // The index of the profile with that connector id, or -1.
    CORBA::Long indexOfConnection(const ConnectorProfileList& profiles, const char* id)
    {
      for (CORBA::ULong i = 0; i < profiles.length(); ++i)
        if (std::string(profiles[i].connector_id) == id)
          return static_cast<CORBA::Long>(i);
      return -1;
    }

    // Calls notify_disconnect on the profile's ports from index first on,
    // skipping nil ones and those that raise, until one answers; nothing
    // when none does.
    std::optional<ReturnCode_t> firstDisconnectAnswer(const ConnectorProfile& profile,
                                                      CORBA::ULong first, Logger& rtclog,
                                                      const char* portName)
    {
      // Any returned code counts as an answer, an error code included; only an exception moves on
      // to the next port. The port that answers is the one that passes the call down the rest of
      // the list.
      for (CORBA::ULong i = first; i < profile.ports.length(); ++i)
        {
          if (CORBA::is_nil(profile.ports[i]))
            continue;
          try
            {
              return profile.ports[i]->notify_disconnect(profile.connector_id);
            }
          catch (const CORBA::SystemException& e)
            {
              RTC_WARN(
                ("%s: notify_disconnect raised %s; trying the next port", portName, e._name()));
            }
        }
      return std::nullopt;
    }

    // The name and "port.port_type" of a port as it reports them; empty
    // ones when it cannot be asked.
    struct PortIdentity
    {
      std::string name;
      std::string type;
    };

    PortIdentity identityOf(PortService_ptr port)
    {
      try
        {
          PortProfile_var profile = port->get_port_profile();
          return {static_cast<const char*>(profile->name),
                  NVUtil::toString(profile->properties, detail::key::portType)};
        }
      catch (const CORBA::Exception&)
        {
          return {};
        }
    }

    bool isDataPortType(const std::string& type)
    {
      // The empty type that identityOf() gives for a silent port is neither of these, so such a
      // port never causes a refusal in checkConnectorProfile().
      return type == detail::value::dataInPort || type == detail::value::dataOutPort;
    }

    // A port may have taken the connection before the call that made it
    // failed (its answer timed out, say): each port of the profile is told
    // to forget it. A port that does not hold it answers BAD_PARAMETER.
    void forgetOnEveryPort(const ConnectorProfile& profile, Logger& rtclog, const char* portName)
    {
      for (CORBA::ULong i = 0; i < profile.ports.length(); ++i)
        {
          if (CORBA::is_nil(profile.ports[i]))
            continue;
          try
            {
              profile.ports[i]->notify_disconnect(profile.connector_id);
            }
          catch (const CORBA::SystemException& e)
            {
              RTC_WARN(
                ("%s: notify_disconnect of the failed connection raised %s", portName, e._name()));
            }
        }
    }

    ReturnCode_t firstFailure(std::initializer_list<ReturnCode_t> results)
    {
      // The order of the arguments decides which failure is reported: {RTC_OK, BAD_PARAMETER,
      // RTC_ERROR} gives BAD_PARAMETER.
      for (ReturnCode_t result : results)
        if (result != RTC_OK)
          return result;
      return RTC_OK;
    }

    // An unset callback is null and skipped. The port calls this with none of its own mutexes
    // held, so a callback may use the port, getName() included. It gets the profile by reference,
    // so what a publish callback changes travels on to the next port.
    void call(ConnectionCallback* callback, ConnectorProfile& profile)
    {
      if (callback != nullptr)
        (*callback)(profile);
    }
  } // namespace

  PortBase::PortBase(const char* name)
    : rtclog(name), m_ownerInstanceName(unknownOwner), m_connectionLimit(-1),
      m_onPublishInterfaces(nullptr), m_onSubscribeInterfaces(nullptr), m_onConnected(nullptr),
      m_onUnsubscribeInterfaces(nullptr), m_onDisconnected(nullptr), m_onConnectionLost(nullptr),
      m_servantActive(false)
  {
    // A port made as "in" is called "unknown.in" until setOwner() replaces the prefix. The profile
    // is filled before activateServant(), which writes the real reference into port_ref and must
    // not be overwritten by the nil one.
    m_profile.name = (std::string(unknownOwner) + "." + name).c_str();
    m_profile.owner = RTObject::_nil();
    m_profile.port_ref = RTC::PortService::_nil();
    activateServant();
  }

  PortBase::~PortBase()
  {
    // Does nothing when the servant was deactivated earlier, as PortAdmin does when it removes a
    // port.
    deactivateServant();
  }

  // --- RTC::PortService ---

  PortProfile* PortBase::get_port_profile()
  {
    // Drops connections whose peers are gone before answering, so a query can take as long as the
    // remote checks and can change the list. getPortProfile() gives the stored data without that
    // check.
    updateConnectors();
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return new PortProfile(m_profile);
  }

  ConnectorProfileList* PortBase::get_connector_profiles()
  {
    updateConnectors();
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return new ConnectorProfileList(m_profile.connector_profiles);
  }

  // An unknown id yields an empty profile rather than null or an exception. The caller takes over
  // the returned object; the unique_ptr frees it if the search throws.
  ConnectorProfile* PortBase::get_connector_profile(const char* connector_id)
  {
    updateConnectors();
    std::unique_ptr<ConnectorProfile> profile(new ConnectorProfile());
    findConnProfile(connector_id, *profile);
    return profile.release();
  }

  // Works from any port, not only the first in the list: this one checks the id and then starts
  // the chain at ports[0]. An empty id is replaced by a new one in the caller's profile; a given
  // id must not be in use in this port.
  ReturnCode_t PortBase::connect(ConnectorProfile& connector_profile)
  {
    if (isEmptyId(connector_profile))
      setUUID(connector_profile);
    else if (isExistingConnId(connector_profile.connector_id))
      {
        RTC_ERROR(("%s: connector id %s is in use already", getName(),
                   static_cast<const char*>(connector_profile.connector_id)));
        return RTC::PRECONDITION_NOT_MET;
      }

    if (connector_profile.ports.length() == 0 || CORBA::is_nil(connector_profile.ports[0]))
      {
        RTC_ERROR(("%s: connect: the connector profile names no first port", getName()));
        return RTC::BAD_PARAMETER;
      }
    ReturnCode_t result;
    try
      {
        result = connector_profile.ports[0]->notify_connect(connector_profile);
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR(("%s: connect: notify_connect raised %s; cleaning up", getName(), e._name()));
        // After an exception it is unknown how far the chain came, and this port may hold no
        // profile to disconnect by, so each listed port is told directly.
        forgetOnEveryPort(connector_profile, rtclog, getName());
        return RTC::BAD_PARAMETER;
      }
    if (result != RTC_OK)
      {
        RTC_ERROR(("%s: connect failed (%d); cleaning up", getName(), static_cast<int>(result)));
        // The ports store the connection even when one of their steps failed, so a failed connect
        // has to be taken down again. The first result is returned, not that of the cleanup.
        disconnect(connector_profile.connector_id);
      }
    return result;
  }

  ReturnCode_t PortBase::notify_connect(ConnectorProfile& connector_profile)
  {
    // Refused before anything is recorded or published, so there is nothing to undo on this path.
    if (ReturnCode_t refused = checkConnectorProfile(connector_profile); refused != RTC_OK)
      return refused;

    // The connection lock is held for this port's own steps but not while
    // the rest of the chain runs: two connections whose port lists name the
    // same ports in opposite orders would otherwise deadlock, and readers
    // of the port would wait for remote calls.
    // Kept apart: the next port hands back a profile that it may have
    // altered.
    const std::string id = static_cast<const char*>(connector_profile.connector_id);
    ReturnCode_t published;
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      // Marks the id as being made until endMaking(). A notify_disconnect that arrives while the
      // lock is free below finds no stored profile, and this mark is where it leaves its message.
      beginMaking(id);
      published = publishInterfaces(connector_profile);
    }
    call(m_onPublishInterfaces, connector_profile);

    ReturnCode_t next;
    try
      {
        // Returns only after all later ports have finished. For [A, B, C] the publish steps run A,
        // B, C and the subscribe steps C, B, A, so each port subscribes with what the later ones
        // added to the profile.
        next = connectNext(connector_profile);
      }
    catch (const CORBA::Exception&)
      {
        // Nothing is stored for this connection, so nothing would ever
        // release what the publish step created: release it now.
        std::lock_guard<std::mutex> lock(m_connectorsMutex);
        endMaking(id);
        unsubscribeInterfaces(connector_profile);
        throw;
      }

    call(m_onSubscribeInterfaces, connector_profile);
    ReturnCode_t subscribed = RTC_OK;
    bool givenUp;
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      // Ending the mark and storing the profile happen under one lock. A disconnect that takes the
      // lock therefore finds either the mark or the stored connection, with no gap between them.
      givenUp = endMaking(id);
      if (givenUp)
        unsubscribeInterfaces(connector_profile);
      else
        {
          subscribed = subscribeInterfaces(connector_profile);
          // Stored even when an earlier step failed, so that the disconnect which follows finds
          // the profile and can release what was created.
          updateConnectorProfile(connector_profile);
        }
    }
    if (givenUp)
      {
        // Its maker has told every port to forget it: stored now, the
        // connection would stay here for ever.
        RTC_WARN(("%s: connection %s was given up while it was made here; not kept", getName(),
                  id.c_str()));
        return RTC::RTC_ERROR;
      }
    // The local publish error comes first, then the result of the later ports, then the subscribe
    // error. The connected callback runs only when all three are RTC_OK.
    ReturnCode_t result = firstFailure({published, next, subscribed});
    if (result == RTC_OK)
      call(m_onConnected, connector_profile);
    return result;
  }

  // Starts the chain at the first port of the stored profile, not at this one; this port does its
  // own part when the chain reaches it. The profile is copied out, so the list may change
  // meanwhile.
  ReturnCode_t PortBase::disconnect(const char* connector_id)
  {
    ConnectorProfile profile;
    if (!findConnProfile(connector_id, profile))
      return RTC::BAD_PARAMETER;
    if (profile.ports.length() == 0)
      return RTC::PRECONDITION_NOT_MET;
    return notifyDisconnectChain(profile);
  }

  ReturnCode_t PortBase::notify_disconnect(const char* connector_id)
  {
    ConnectorProfile profile;
    if (!findConnProfile(connector_id, profile))
      {
        // Looked up again under the lock, where notify_connect stores it.
        std::lock_guard<std::mutex> lock(m_connectorsMutex);
        // Between the first search and taking the lock, notify_connect() may have stored the
        // connection; then it is ended normally below. If it is still being made, it is marked as
        // given up and its maker releases it. With neither, the id is unknown.
        if (!findConnProfile(connector_id, profile))
          return giveUpMaking(connector_id) ? RTC_OK : RTC::BAD_PARAMETER;
      }

    // As in notify_connect, the later ports are told without the lock.
    ReturnCode_t result = disconnectNext(profile);
    // The later ports have been told by now, whatever they answered. This port releases its own
    // side in any case, and their result is only passed back.
    call(m_onUnsubscribeInterfaces, profile);
    {
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      unsubscribeInterfaces(profile);
      eraseConnectorProfile(connector_id);
    }
    call(m_onDisconnected, profile);
    return result;
  }

  // The ids are copied first, since each disconnect() removes an entry from the list and locks
  // m_profile_mutex itself. One failure does not stop the others; the last failure is returned.
  ReturnCode_t PortBase::disconnect_all()
  {
    std::vector<std::string> ids;
    {
      std::lock_guard<std::mutex> lock(m_profile_mutex);
      for (CORBA::ULong i = 0; i < m_profile.connector_profiles.length(); ++i)
        ids.emplace_back(m_profile.connector_profiles[i].connector_id);
    }
    ReturnCode_t result = RTC_OK;
    for (const std::string& id : ids)
      {
        ReturnCode_t one = disconnect(id.c_str());
        if (one != RTC_OK)
          result = one;
      }
    return result;
  }

  // --- local access ---

  PortProfile PortBase::getPortProfile() const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return m_profile;
  }

  void PortBase::setName(const char* name)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    m_profile.name = name;
  }

  const char* PortBase::getName() const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return m_profile.name;
  }

  void PortBase::setPortRef(PortService_ptr port_ref)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    // Two duplicates are made because m_objref and the profile each release their own reference.
    m_objref = RTC::PortService::_duplicate(port_ref);
    m_profile.port_ref = RTC::PortService::_duplicate(port_ref);
  }

  // The reference is borrowed: m_objref still owns it, so a caller that stores it has to duplicate
  // it.
  PortService_ptr PortBase::getPortRef() const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return m_objref.in();
  }

  void PortBase::setOwner(RTObject_ptr owner)
  {
    // The owner's profile is fetched before the profile lock is taken: the
    // owner answers with the profiles of its ports, this one included.
    std::string instance = unknownOwner;
    if (!CORBA::is_nil(owner))
      {
        try
          {
            ComponentProfile_var component = owner->get_component_profile();
            instance = static_cast<const char*>(component->instance_name);
          }
        catch (const CORBA::Exception& e)
          {
            RTC_ERROR(("%s: the owner's profile could not be read (%s)", getName(), e._name()));
          }
      }
    // Only the prefix changes: with the instance name "Sensor0", "unknown.in" becomes
    // "Sensor0.in". shortName() locks m_profile_mutex itself, so it has to run before the lock
    // below. With a nil or unreadable owner the prefix is "unknown".
    std::string name = instance + "." + shortName();
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    m_ownerInstanceName = instance;
    m_profile.owner = RTObject::_duplicate(owner);
    m_profile.name = name.c_str();
  }

  void PortBase::setOnPublishInterfaces(ConnectionCallback* on_publish)
  {
    m_onPublishInterfaces = on_publish;
  }

  void PortBase::setOnSubscribeInterfaces(ConnectionCallback* on_subscribe)
  {
    m_onSubscribeInterfaces = on_subscribe;
  }

  void PortBase::setOnConnected(ConnectionCallback* on_connected)
  {
    m_onConnected = on_connected;
  }

  void PortBase::setOnUnsubscribeInterfaces(ConnectionCallback* on_unsubscribe)
  {
    m_onUnsubscribeInterfaces = on_unsubscribe;
  }

  void PortBase::setOnDisconnected(ConnectionCallback* on_disconnected)
  {
    m_onDisconnected = on_disconnected;
  }

  void PortBase::setOnConnectionLost(ConnectionCallback* on_connection_lost)
  {
    m_onConnectionLost = on_connection_lost;
  }

  // Does nothing when active, so the constructor and PortAdmin::addPort() can both call it.
  // Activating again after deactivateServant() gives the port a new reference, which setPortRef()
  // stores in both places. A CORBA failure is logged, not thrown.
  void PortBase::activateServant()
  {
    if (isServantActive())
      return;
    try
      {
        m_poa = detail::portRootPoa();
        m_objectId = m_poa->activate_object(this);
        m_servantActive = true;
        CORBA::Object_var obj = m_poa->id_to_reference(m_objectId.in());
        RTC::PortService_var ref = RTC::PortService::_narrow(obj);
        setPortRef(ref.in());
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR(("%s: the port object could not be activated (%s)", getName(), e._name()));
      }
  }

  // May block for up to releaseTimeout, so it must not be called with a lock held that a running
  // request needs, nor from within a request to this port.
  void PortBase::deactivateServant()
  {
    if (!isServantActive())
      return;
    bool deactivating = false;
    try
      {
        m_poa->deactivate_object(m_objectId.in());
        deactivating = true;
      }
    catch (const CORBA::Exception& e)
      {
        RTC_ERROR(("%s: the port object could not be deactivated (%s)", getName(), e._name()));
      }
    m_servantActive = false;
    // The POA deactivates asynchronously: a request running in the port
    // (a peer's notify_disconnect, say) goes on after deactivate_object
    // has returned, and the port must outlive it.
    if (deactivating && !waitUntilReleased())
      {
        RTC_ERROR(("%s: a request still runs in the port %ld s after its deactivation", getName(),
                   static_cast<long>(releaseTimeout.count())));
      }
  }

  void PortBase::_remove_ref()
  {
    // The owner's reference keeps the port alive through this call: the
    // count never reaches zero here while the owner still holds the port.
    std::lock_guard<std::mutex> lock(m_releaseMutex);
    // The count drops under m_releaseMutex, the mutex that the waiting thread holds while it tests
    // the count. Without it a notification could fall between test and wait and be lost.
    PortableServer::ServantBase::_remove_ref();
    m_released.notify_all();
  }

  bool PortBase::waitUntilReleased()
  {
    std::unique_lock<std::mutex> lock(m_releaseMutex);
    // The POA and each running request hold references of their own. A count of one is the
    // owner's, so nothing but the owner uses the port any more. Returns false when that takes
    // longer than releaseTimeout.
    return m_released.wait_for(lock, releaseTimeout, [this] { return _refcount_value() <= 1; });
  }

  // --- protected helpers ---

  ReturnCode_t PortBase::checkConnectorProfile(const ConnectorProfile& connector_profile)
  {
    if (const char* name = detail::firstTooDeepName(connector_profile.properties))
      {
        RTC_ERROR(("%s: notify_connect: the connector property %s is refused", getName(),
                   detail::tooDeepKeySummary(name).c_str()));
        return RTC::BAD_PARAMETER;
      }

    // A port named twice would pass the profile on to itself for ever, each
    // time from its first place in the list.
    const PortServiceList& ports = connector_profile.ports;
    for (CORBA::ULong i = 0; i < ports.length(); ++i)
      for (CORBA::ULong j = i + 1; j < ports.length(); ++j)
        if (!CORBA::is_nil(ports[i]) && ports[i]->_is_equivalent(ports[j]))
          {
            RTC_ERROR(("%s: notify_connect: ports %lu and %lu of the profile are the same port %s",
                       getName(), static_cast<unsigned long>(i), static_cast<unsigned long>(j),
                       identityOf(ports[i]).name.c_str()));
            return RTC::BAD_PARAMETER;
          }

    // A data connection joins one sending and one receiving end.
    const std::string ownType =
      NVUtil::toString(getPortProfile().properties, detail::key::portType);
    if (!isDataPortType(ownType))
      return RTC_OK;
    PortService_ptr self = getPortRef();
    std::vector<PortIdentity> identities;
    for (CORBA::ULong i = 0; i < ports.length(); ++i)
      {
        // This port answers for itself from local data, which saves a call to its own servant.
        // Another port is asked remotely, and a nil one gets an empty identity.
        const bool own = !CORBA::is_nil(ports[i]) && ports[i]->_is_equivalent(self);
        PortIdentity port = own                       ? PortIdentity{getName(), ownType}
                            : CORBA::is_nil(ports[i]) ? PortIdentity{}
                                                      : identityOf(ports[i]);
        // Compares with the ports before it: one out port and one in port pass, while a second in
        // port is refused. Ports of other types may appear in any number.
        for (const PortIdentity& earlier : identities)
          if (isDataPortType(port.type) && port.type == earlier.type)
            {
              RTC_ERROR(("%s: notify_connect: %s and %s are both a %s", getName(),
                         earlier.name.c_str(), port.name.c_str(), port.type.c_str()));
              return RTC::BAD_PARAMETER;
            }
        identities.push_back(std::move(port));
      }
    return RTC_OK;
  }

  // Passes the profile to the port after this one. In [A, B, C], B finds itself at index 1 and
  // calls C at index 2; C finds no index 3, which ends the chain with RTC_OK. Unlike
  // disconnectNext(), it does not skip a nil port, as a connection needs each of them.
  ReturnCode_t PortBase::connectNext(ConnectorProfile& connector_profile)
  {
    CORBA::Long index = indexOfPort(connector_profile.ports, getPortRef());
    if (index < 0)
      {
        RTC_ERROR(("%s: notify_connect: this port is not in the profile's ports", getName()));
        return RTC::BAD_PARAMETER;
      }
    CORBA::ULong next = static_cast<CORBA::ULong>(index) + 1;
    if (next >= connector_profile.ports.length())
      return RTC_OK;
    if (CORBA::is_nil(connector_profile.ports[next]))
      return RTC::BAD_PARAMETER;
    return connector_profile.ports[next]->notify_connect(connector_profile);
  }

  // Skips ports that are nil or do not answer, so one dead peer does not keep the ports after it
  // from being told. RTC_ERROR means that there were later ports but none answered.
  ReturnCode_t PortBase::disconnectNext(ConnectorProfile& connector_profile)
  {
    CORBA::Long index = indexOfPort(connector_profile.ports, getPortRef());
    if (index < 0)
      return RTC::BAD_PARAMETER;
    CORBA::ULong first = static_cast<CORBA::ULong>(index) + 1;
    if (first >= connector_profile.ports.length())
      return RTC_OK;
    return firstDisconnectAnswer(connector_profile, first, rtclog, getName())
      .value_or(RTC::RTC_ERROR);
  }

  void PortBase::setConnectionLimit(int limit_value)
  {
    // A negative limit means no limit, which is the initial state; 0 refuses each connection.
    m_connectionLimit = limit_value;
  }

  ReturnCode_t PortBase::_publishInterfaces()
  {
    if (m_connectionLimit < 0)
      return RTC_OK;
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    // Compares with the connections already stored, before the new one is added: with a limit of
    // 2, a third connection finds 2 >= 2 and is refused.
    if (m_profile.connector_profiles.length() >= static_cast<CORBA::ULong>(m_connectionLimit))
      {
        // Reads the name from the profile because getName() would lock m_profile_mutex a second
        // time and never return.
        RTC_ERROR(("%s: the connection limit %d is reached",
                   static_cast<const char*>(m_profile.name), m_connectionLimit));
        return RTC::RTC_ERROR;
      }
    return RTC_OK;
  }

  bool PortBase::isEmptyId(const ConnectorProfile& connector_profile) const
  {
    return static_cast<const char*>(connector_profile.connector_id)[0] == '\0';
  }

  std::string PortBase::getUUID() const
  {
    coil::UUID_Generator generator;
    generator.init();
    std::unique_ptr<coil::UUID> uuid(generator.generateUUID(2, 0x01));
    return uuid->to_string();
  }

  void PortBase::setUUID(ConnectorProfile& connector_profile) const
  {
    connector_profile.connector_id = getUUID().c_str();
  }

  bool PortBase::isExistingConnId(const char* id) const
  {
    return findConnProfileIndex(id) >= 0;
  }

  // Copies the profile into found, so the caller can go on without the lock and the entry may be
  // erased meanwhile. found is unchanged when the id is unknown.
  bool PortBase::findConnProfile(const char* id, ConnectorProfile& found) const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    CORBA::Long index = indexOfConnection(m_profile.connector_profiles, id);
    if (index < 0)
      return false;
    found = m_profile.connector_profiles[static_cast<CORBA::ULong>(index)];
    return true;
  }

  CORBA::Long PortBase::findConnProfileIndex(const char* id) const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    return indexOfConnection(m_profile.connector_profiles, id);
  }

  // Replaces the entry with the same id or appends a new one, so an id is stored at most once. A
  // repeated notify_connect() thus updates the connection.
  void PortBase::updateConnectorProfile(const ConnectorProfile& connector_profile)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    ConnectorProfileList& list = m_profile.connector_profiles;
    CORBA::Long index = indexOfConnection(list, connector_profile.connector_id);
    if (index >= 0)
      {
        list[static_cast<CORBA::ULong>(index)] = connector_profile;
        return;
      }
    CORBA::ULong n = list.length();
    list.length(n + 1);
    list[n] = connector_profile;
  }

  bool PortBase::eraseConnectorProfile(const char* id)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    ConnectorProfileList& list = m_profile.connector_profiles;
    CORBA::Long index = indexOfConnection(list, id);
    if (index < 0)
      return false;
    // The sequence has no erase, so the later entries move down one place and the last one is cut
    // off.
    for (CORBA::ULong j = static_cast<CORBA::ULong>(index) + 1; j < list.length(); ++j)
      list[j - 1] = list[j];
    list.length(list.length() - 1);
    return true;
  }

  void PortBase::appendProperty(const char* key, const char* value)
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    NVUtil::appendStringValue(m_profile.properties, key, value);
  }

  // Ends connections that have lost a port. It works on a copy, because checkPorts() calls other
  // processes and disconnect() locks m_profile_mutex and changes the list. Each port that does not
  // answer can cost up to peerCheckTimeoutMs.
  void PortBase::updateConnectors()
  {
    ConnectorProfileList profiles;
    {
      std::lock_guard<std::mutex> lock(m_profile_mutex);
      profiles = m_profile.connector_profiles;
    }
    for (CORBA::ULong i = 0; i < profiles.length(); ++i)
      {
        if (checkPorts(profiles[i].ports))
          continue;
        RTC_WARN(("%s: a peer of connection %s is gone; disconnecting", getName(),
                  static_cast<const char*>(profiles[i].connector_id)));
        // Called before disconnect(), while the connection is still stored, so the callback for a
        // lost connection comes ahead of the usual unsubscribe and disconnect ones.
        call(m_onConnectionLost, profiles[i]);
        disconnect(profiles[i].connector_id);
      }
  }

  // Returns false as soon as one port is nil or gone; the remaining ones are then not asked.
  bool PortBase::checkPorts(const PortServiceList& ports) const
  {
    for (CORBA::ULong i = 0; i < ports.length(); ++i)
      {
        if (CORBA::is_nil(ports[i]))
          return false;
        // A peer that does not answer in time (a stopped process) may come
        // back: only one that is gone ends the connection.
        omniORB::setClientCallTimeout(ports[i], peerCheckTimeoutMs);
        try
          {
            if (ports[i]->_non_existent())
              return false;
          }
        catch (const CORBA::SystemException& e)
          {
            // Busy means no answer in time, which keeps the connection. Each other system
            // exception counts as a lost peer.
            if (classifyFailure(e) != PeerFailure::Busy)
              return false;
          }
      }
    return true;
  }

  // --- private ---

  void PortBase::beginMaking(const std::string& connector_id)
  {
    // The caller holds m_connectorsMutex, as for giveUpMaking() and endMaking(). A count is kept
    // because two notify_connect calls with the same id can overlap, and the entry must last until
    // both have ended.
    ++m_making[connector_id].calls;
  }

  // Only sets a flag; the notify_connect() in progress sees it in endMaking() and releases its own
  // interfaces. Returns false when no connection with that id is being made.
  bool PortBase::giveUpMaking(const std::string& connector_id)
  {
    auto making = m_making.find(connector_id);
    if (making == m_making.end())
      return false;
    making->second.givenUp = true;
    return true;
  }

  // Returns whether the connection was given up. With two overlapping calls the count goes 2, 1,
  // 0: both see the flag, and the entry is erased by the second. The flag is read first because
  // erasing invalidates the iterator.
  bool PortBase::endMaking(const std::string& connector_id)
  {
    auto making = m_making.find(connector_id);
    if (making == m_making.end())
      return false;
    const bool givenUp = making->second.givenUp;
    if (--making->second.calls == 0)
      m_making.erase(making);
    return givenUp;
  }

  // The part after the last dot, or the whole name without one. It locks m_profile_mutex, so it
  // must not be called with that mutex held.
  std::string PortBase::shortName() const
  {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    std::string name = static_cast<const char*>(m_profile.name);
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }

  bool PortBase::isServantActive() const
  {
    return m_servantActive;
  }

  // Tells the ports from the first one on. If A in [A, B, C] is dead, B is asked and passes the
  // call on to C. The answer of the first port that responds is the result.
  ReturnCode_t PortBase::notifyDisconnectChain(const ConnectorProfile& connector_profile)
  {
    if (std::optional<ReturnCode_t> answer =
          firstDisconnectAnswer(connector_profile, 0, rtclog, getName()))
      return *answer;
    // No port of the profile answered, so this port was not reached
    // either: forget the connection here, or it would stay for ever.
    RTC_ERROR(("%s: no port of connection %s answered; dropping it locally", getName(),
               static_cast<const char*>(connector_profile.connector_id)));
    {
      // Does the same release as notify_disconnect(), under the same lock, but without the
      // unsubscribe and disconnect callbacks.
      std::lock_guard<std::mutex> lock(m_connectorsMutex);
      unsubscribeInterfaces(connector_profile);
      eraseConnectorProfile(connector_profile.connector_id);
    }
    return RTC::RTC_ERROR;
  }
} // namespace RTC
