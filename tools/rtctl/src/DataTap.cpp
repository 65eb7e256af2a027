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

      constexpr const char* kConnectionName = "rtctl_tap";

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
      Arrival arrival{
        std::chrono::system_clock::now(),
        std::vector<unsigned char>(data.get_buffer(), data.get_buffer() + data.length())};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() == kQueueLimit)
          {
            queue_.pop_front();
            ++dropped_;
          }
        queue_.push_back(std::move(arrival));
      }
      arrived_.notify_one();
      return OpenRTM::PORT_OK;
    }

    std::vector<Arrival> DataListener::take(std::chrono::milliseconds bound)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait_for(lock, bound, [this] { return !queue_.empty(); });
      std::vector<Arrival> taken(std::make_move_iterator(queue_.begin()),
                                 std::make_move_iterator(queue_.end()));
      queue_.clear();
      return taken;
    }

    std::size_t DataListener::takeDropped()
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::size_t dropped = dropped_;
      dropped_ = 0;
      return dropped;
    }

    DataTap::DataTap(Session& session, const PortClient& port) : listener_(new DataListener)
    {
      RTC::PortProfile_var profile = port.profile();
      const PropertyList properties = stringProperties(profile->properties);
      const std::string portType = propertyValue(properties, keys::kPortType);
      dataType_ = propertyValue(properties, keys::kDataType);
      if (portType != port_types::kDataOut && portType != port_types::kDataIn)
        throw ToolError::failure(port.target() + " is no data port (port.port_type '" + portType +
                                 "')");

      CORBA::Object_var poaObject = session.orb()->resolve_initial_references("RootPOA");
      poa_ = PortableServer::POA::_narrow(poaObject.in());
      PortableServer::POAManager_var manager = poa_->the_POAManager();
      manager->activate();
      listenerId_ = poa_->activate_object(listener_.in());
      listenerActive_ = true;
      CORBA::Object_var listenerRef = poa_->id_to_reference(listenerId_.in());
      CORBA::String_var ior = session.orb()->object_to_string(listenerRef.in());

      try
        {
          if (portType == port_types::kDataOut)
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
                    if (CORBA::is_nil(peer) || peer->_is_equivalent(port.ref()))
                      continue;
                    connect(peer,
                            "sender of " + port.target() + " (connection " +
                              std::string(connectors[i].connector_id.in()) + ")",
                            ior.in());
                  }
              if (connections_.empty())
                throw ToolError::failure(port.target() + " has no sender connected to it");
            }
        }
      catch (...)
        {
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
      profile.name = kConnectionName;
      profile.connector_id = "";
      profile.ports.length(1);
      profile.ports[0] = RTC::PortService::_duplicate(sender);
      profile.properties.length(6);
      profile.properties[0] = stringEntry(keys::kDataflowType, "push");
      profile.properties[1] = stringEntry(keys::kInterfaceType, "corba_cdr");
      profile.properties[2] = stringEntry(keys::kSubscriptionType, "new");
      profile.properties[3] = stringEntry("dataport.publisher.push_policy", "all");
      profile.properties[4] = stringEntry("dataport.serializer.cdr.endian", "little,big");
      profile.properties[5] = stringEntry("dataport.corba_cdr.inport_ior", listenerIor);
      const RTC::ReturnCode_t code =
        remoteCall(target, "connect", [&] { return sender->connect(profile); });
      if (code != RTC::RTC_OK)
        throw ToolError::failure("connect on " + target + " returned " + returnCodeName(code));
      if (connections_.empty())
        littleEndian_ =
          propertyValue(stringProperties(profile.properties), "dataport.serializer.cdr.endian")
            .compare(0, 3, "big") != 0;
      connections_.push_back(
        {RTC::PortService::_duplicate(sender), target, profile.connector_id.in()});
    }

    DataTap::~DataTap()
    {
      release();
    }

    void DataTap::release()
    {
      for (const Connection& connection : connections_)
        {
          try
            {
              connection.sender->disconnect(connection.connectorId.c_str());
            }
          catch (const CORBA::SystemException&)
            {
              // A sender that has gone drops the connection itself.
            }
        }
      connections_.clear();
      if (listenerActive_)
        {
          poa_->deactivate_object(listenerId_.in());
          listenerActive_ = false;
        }
    }

  } // namespace detail
} // namespace rtctl
