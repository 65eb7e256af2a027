// The base of every port: the servant of RTC::PortService with the
// connection protocol shared by all kinds of port.
//
// connect() fixes the connector id and starts the chain at ports[0];
// notify_connect() refuses a port list that names a port twice or two data
// ports of the same direction, and property keys deeper than 64 levels;
// then it publishes this port's interfaces into the profile, passes
// the profile on to the next port and takes back what it returns (the
// argument is inout), subscribes to the peer's interfaces and stores the
// profile. disconnect()/notify_disconnect() run the same chain to tear a
// connection down; a notify_disconnect that comes while this port's
// notify_connect of that connection still runs (its maker gave up waiting)
// makes the notify_connect drop the connection instead of storing it. The
// get_* operations first drop every connection whose peer port no longer
// exists.
#ifndef RTM_PORTBASE_H
#define RTM_PORTBASE_H

#include <rtm/PortCallback.h>
#include <rtm/RTC.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/RTCSkel.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace RTC
{
  class PortBase : public virtual POA_RTC::PortService
  {
  public:
    // Activates the servant in the root POA of the process's ORB and names
    // the port "unknown.<name>".
    explicit PortBase(const char* name = "");
    // Deactivates the servant if it is still active.
    ~PortBase() override;

    PortBase(const PortBase&) = delete;
    PortBase& operator=(const PortBase&) = delete;

    // --- RTC::PortService ---
    PortProfile* get_port_profile() RTM_THROWS(CORBA::SystemException) override;
    ConnectorProfileList* get_connector_profiles() RTM_THROWS(CORBA::SystemException) override;
    // An empty profile for an unknown id.
    ConnectorProfile* get_connector_profile(const char* connector_id)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t connect(ConnectorProfile& connector_profile)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t notify_connect(ConnectorProfile& connector_profile)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t disconnect(const char* connector_id) RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t notify_disconnect(const char* connector_id)
      RTM_THROWS(CORBA::SystemException) override;
    ReturnCode_t disconnect_all() RTM_THROWS(CORBA::SystemException) override;

    // Called on component activation / deactivation.
    virtual void activateInterfaces() = 0;
    virtual void deactivateInterfaces() = 0;

    // --- local access ---
    // A copy of the profile as it stands (no liveness sweep).
    PortProfile getPortProfile() const;
    PortProfile getProfile() const { return getPortProfile(); }
    void setName(const char* name);
    // The qualified name "<instance>.<port>".
    const char* getName() const;
    void setPortRef(PortService_ptr port_ref);
    // Borrowed: the caller must not release it.
    PortService_ptr getPortRef() const;
    // Sets the owner and renames the port "<owner instance name>.<port>",
    // the instance name read from owner->get_component_profile(). A nil
    // owner resets the name to "unknown.<port>".
    void setOwner(RTObject_ptr owner);

    // Callbacks, not owned; each is called at the step of the same name.
    void setOnPublishInterfaces(ConnectionCallback* on_publish);
    void setOnSubscribeInterfaces(ConnectionCallback* on_subscribe);
    void setOnConnected(ConnectionCallback* on_connected);
    void setOnUnsubscribeInterfaces(ConnectionCallback* on_unsubscribe);
    void setOnDisconnected(ConnectionCallback* on_disconnected);
    // Called when the port drops a connection because its peer is gone.
    void setOnConnectionLost(ConnectionCallback* on_connection_lost);

    // Activates the servant again after deactivateServant(); a new
    // reference becomes the profile's port_ref.
    void activateServant();
    // Removes the servant from its POA (the object reference becomes
    // OBJECT_NOT_EXIST) and returns once the POA has released it, that is
    // once the last request running in the port has returned (bounded;
    // an error names the port when a request outlasts the bound). Only
    // then may the port be destroyed. Idempotent.
    void deactivateServant();

    // The POA holds a reference while the servant is active and gives it
    // back once a deactivation has taken effect; deactivateServant() is
    // woken by that.
    void _remove_ref() override;

  protected:
    // Adds this port's interface information to the profile (before the
    // next port is called).
    virtual ReturnCode_t publishInterfaces(ConnectorProfile& connector_profile) = 0;
    // Takes the peer's interface information from the completed profile.
    virtual ReturnCode_t subscribeInterfaces(const ConnectorProfile& connector_profile) = 0;
    // Releases what the connection with that profile's id holds.
    virtual void unsubscribeInterfaces(const ConnectorProfile& connector_profile) = 0;

    // Calls notify_connect on the port after this one in the profile's port
    // list. BAD_PARAMETER when this port is not in the list.
    virtual ReturnCode_t connectNext(ConnectorProfile& connector_profile);
    // Calls notify_disconnect on the ports after this one, skipping those
    // that raise; RTC_ERROR when every later port raised.
    virtual ReturnCode_t disconnectNext(ConnectorProfile& connector_profile);

    // -1: no limit.
    void setConnectionLimit(int limit_value);
    // The connection-limit check of the publish step.
    ReturnCode_t _publishInterfaces();

    bool isEmptyId(const ConnectorProfile& connector_profile) const;
    std::string getUUID() const;
    void setUUID(ConnectorProfile& connector_profile) const;
    bool isExistingConnId(const char* id) const;
    // A copy of the stored profile; false when the id is unknown.
    bool findConnProfile(const char* id, ConnectorProfile& found) const;
    // The index in the stored list, or -1.
    CORBA::Long findConnProfileIndex(const char* id) const;
    // Appends the profile or replaces the one with the same id.
    void updateConnectorProfile(const ConnectorProfile& connector_profile);
    bool eraseConnectorProfile(const char* id);

    // Always appends an entry to the port's profile properties.
    template <class ValueType>
    void addProperty(const char* key, ValueType value)
    {
      std::lock_guard<std::mutex> lock(m_profile_mutex);
      CORBA::ULong n = m_profile.properties.length();
      m_profile.properties.length(n + 1);
      m_profile.properties[n].name = CORBA::string_dup(key);
      m_profile.properties[n].value <<= value;
    }
    // Merges value into the comma list under key (appends the key when it
    // is missing); no duplicates.
    void appendProperty(const char* key, const char* value);

    // Drops every connection one of whose ports no longer exists or cannot
    // be reached (checkPorts).
    void updateConnectors();
    // True unless a port of the list is nil or gone (PeerFailure::Gone); a
    // port that does not answer within 2 s counts as there.
    bool checkPorts(const PortServiceList& ports) const;
    // BAD_PARAMETER, logged with the reason, when a property name of the
    // profile is a key of more levels than the middleware takes from
    // outside (64), when the profile names one port twice, or when this is
    // a data port and another port of the profile is a data port of the
    // same direction; RTC_OK otherwise.
    ReturnCode_t checkConnectorProfile(const ConnectorProfile& connector_profile);

    mutable Logger rtclog;
    // Guards m_profile; taken after m_connectorsMutex, never before it.
    mutable std::mutex m_profile_mutex;
    PortProfile m_profile;
    PortService_var m_objref;
    // The connection lock: guards the connections of derived ports; held
    // for this port's own publish, subscribe, store and clean-up steps, never
    // across a call to another port.
    mutable std::mutex m_connectorsMutex;
    std::string m_ownerInstanceName;
    int m_connectionLimit;

    ConnectionCallback* m_onPublishInterfaces;
    ConnectionCallback* m_onSubscribeInterfaces;
    ConnectionCallback* m_onConnected;
    ConnectionCallback* m_onUnsubscribeInterfaces;
    ConnectionCallback* m_onDisconnected;
    ConnectionCallback* m_onConnectionLost;

  private:
    // The text after the last "." of the current name.
    std::string shortName() const;
    bool isServantActive() const;
    // Calls notify_disconnect on the stored profile's ports in order until
    // one answers without raising.
    ReturnCode_t notifyDisconnectChain(const ConnectorProfile& connector_profile);

    // Waits until only the port's own reference remains; false when a
    // request still runs in the port at the bound.
    bool waitUntilReleased();

    // A connection whose notify_connect runs in this port.
    struct Making
    {
      int calls = 0;
      bool givenUp = false; // notify_disconnect came meanwhile
    };
    // Use under m_connectorsMutex. beginMaking counts a notify_connect of
    // the connection; giveUpMaking marks it given up (false when none
    // runs); endMaking ends it and tells whether it was given up.
    void beginMaking(const std::string& connector_id);
    bool giveUpMaking(const std::string& connector_id);
    bool endMaking(const std::string& connector_id);

    std::map<std::string, Making> m_making; // by connector id; under m_connectorsMutex

    PortableServer::POA_var m_poa;
    PortableServer::ObjectId_var m_objectId;
    bool m_servantActive;
    // Guards the reference count's last step down and its notification.
    std::mutex m_releaseMutex;
    std::condition_variable m_released;
  };
} // namespace RTC

#endif // RTM_PORTBASE_H
