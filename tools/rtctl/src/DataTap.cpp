/*
 * Listens to a data port by posing as an InPort: a DataListener servant is activated in the root
 * POA and its IOR is handed to one or more senders. DataListener::put, called through the ORB,
 * fills a bounded queue; the reader empties it with take and fetches the loss count with
 * takeDropped, under the same mutex. For an OutPort the tap connects to the port itself, for an
 * InPort to the other ports in its connections. release undoes the connections first and the
 * servant last, from the destructor or from a constructor that fails while connecting.
 */
#include "detail/DataTap.h"

#include "detail/RemoteCall.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/PortProperties.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      constexpr const char* connectionName = "rtctl_tap";

      SDOPackage::NameValue stringEntry(const char* name, const std::string& value)
      {
        SDOPackage::NameValue entry;
        entry.name = name;
        entry.value <<= value.c_str();
        return entry;
      }

    } // namespace

    OpenRTM::PortStatus DataListener::put(const OpenRTM::CdrData& data)
    {
      // The time is taken before the lock, so waiting for the lock does not falsify it. The octets
      // are copied because the argument is valid only during the call.
      Arrival arrival{
        std::chrono::system_clock::now(),
        std::vector<unsigned char>(data.get_buffer(), data.get_buffer() + data.length())};
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // At the limit the oldest datum gives way to the new one, so a slow reader neither holds
        // up the sender nor lets the queue grow.
        if (m_queue.size() == queueLimit)
          {
            m_queue.pop_front();
            ++m_dropped;
          }
        m_queue.push_back(std::move(arrival));
      }
      m_arrived.notify_one();
      return OpenRTM::PORT_OK;
    }

    std::vector<Arrival> DataListener::take(std::chrono::milliseconds bound)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Waiting gives up the lock. The predicate filters spurious wake-ups and ends the wait at
      // once if data is already queued; after bound the result may be empty.
      m_arrived.wait_for(lock, bound, [this] { return !m_queue.empty(); });
      std::vector<Arrival> taken(std::make_move_iterator(m_queue.begin()),
                                 std::make_move_iterator(m_queue.end()));
      m_queue.clear();
      return taken;
    }

    // Reading resets the count, so a loss is reported once.
    std::size_t DataListener::takeDropped()
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const std::size_t dropped = m_dropped;
      m_dropped = 0;
      return dropped;
    }

    DataTap::DataTap(Session& session, const PortClient& port) : m_listener(new DataListener)
    {
      RTC::PortProfile_var profile = port.profile();
      const PropertyList properties = stringProperties(profile->properties);
      const std::string portType = propertyValue(properties, keys::portType);
      m_dataType = propertyValue(properties, keys::dataType);
      if (portType != port_types::dataOut && portType != port_types::dataIn)
        throw ToolError::failure(port.target() + " is no data port (port.port_type '" + portType +
                                 "')");

      CORBA::Object_var poaObject = session.orb()->resolve_initial_references("RootPOA");
      m_poa = PortableServer::POA::_narrow(poaObject.in());
      PortableServer::POAManager_var manager = m_poa->the_POAManager();
      // The root POA's manager starts out holding requests, so the senders' calls would wait
      // without this.
      manager->activate();
      m_listenerId = m_poa->activate_object(m_listener.in());
      m_listenerActive = true;
      CORBA::Object_var listenerRef = m_poa->id_to_reference(m_listenerId.in());
      CORBA::String_var ior = session.orb()->object_to_string(listenerRef.in());

      try
        {
          if (portType == port_types::dataOut)
            {
              connect(port.ref(), port.target(), ior.in());
            }
          else
            {
              // Listen next to the InPort: connect to every sender it is connected to.
              RTC::ConnectorProfileList_var connectors = port.connectorProfiles();
              for (CORBA::ULong i = 0; i < connectors->length(); ++i)
                for (CORBA::ULong p = 0; p < connectors[i].ports.length(); ++p)
                  {
                    RTC::PortService_ptr peer = connectors[i].ports[p];
                    // The InPort itself may be among the ports of its connections; it is skipped,
                    // as are nil references.
                    if (CORBA::is_nil(peer) || peer->_is_equivalent(port.ref()))
                      continue;
                    connect(peer,
                            "sender of " + port.target() + " (connection " +
                              std::string(connectors[i].connector_id.in()) + ")",
                            ior.in());
                  }
              if (m_connections.empty())
                throw ToolError::failure(port.target() + " has no sender connected to it");
            }
        }
      catch (...)
        {
          // No destructor runs after a throwing constructor, so what was set up is undone here.
          release();
          throw;
        }
    }

    void DataTap::connect(RTC::PortService_ptr sender, const std::string& target,
                          const std::string& listenerIor)
    {
      // The sender alone is in the profile: it subscribes to the listener named
      // by the IOR, as it would to an InPort's.
      RTC::ConnectorProfile profile;
      profile.name = connectionName;
      profile.connector_id = "";
      profile.ports.length(1);
      profile.ports[0] = RTC::PortService::_duplicate(sender);
      profile.properties.length(6);
      profile.properties[0] = stringEntry(keys::dataflowType, "push");
      profile.properties[1] = stringEntry(keys::interfaceType, "corba_cdr");
      profile.properties[2] = stringEntry(keys::subscriptionType, "new");
      profile.properties[3] = stringEntry("dataport.publisher.push_policy", "all");
      // Both byte orders are offered; the sender's choice is read back below.
      profile.properties[4] = stringEntry("dataport.serializer.cdr.endian", "little,big");
      profile.properties[5] = stringEntry("dataport.corba_cdr.inport_ior", listenerIor);
      const RTC::ReturnCode_t code =
        remoteCall(target, "connect", [&] { return sender->connect(profile); });
      if (code != RTC::RTC_OK)
        throw ToolError::failure("connect on " + target + " returned " + returnCodeName(code));
      // The byte order comes from the first connection's answer. An answer that does not begin
      // with "big", an empty one included, counts as little-endian.
      if (m_connections.empty())
        m_littleEndian =
          propertyValue(stringProperties(profile.properties), "dataport.serializer.cdr.endian")
            .compare(0, 3, "big") != 0;
      // Recorded only after success, so release does not disconnect a sender that refused.
      m_connections.push_back(
        {RTC::PortService::_duplicate(sender), target, profile.connector_id.in()});
    }

    DataTap::~DataTap()
    {
      release();
    }

    // Clearing the list and the flag makes a second call do nothing.
    void DataTap::release()
    {
      for (const Connection& connection : m_connections)
        {
          // Caught per connection, so that one vanished sender does not keep the others connected.
          try
            {
              connection.sender->disconnect(connection.connectorId.c_str());
            }
          catch (const CORBA::SystemException&)
            {
              // A sender that has gone drops the connection itself.
            }
        }
      m_connections.clear();
      if (m_listenerActive)
        {
          m_poa->deactivate_object(m_listenerId.in());
          m_listenerActive = false;
        }
    }

  } // namespace detail
} // namespace rtctl
