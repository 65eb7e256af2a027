/*
 * Opens a push connection to an InPort and sends it CDR octets. The constructor checks the port
 * type, connects, and obtains the InPortCdr object from the IOR found in the profile after
 * connecting; put then calls that object directly. The constructor's error path and the destructor
 * both disconnect by the connector id kept in m_profile. A failed set-up throws, whereas a put
 * that fails with a ToolError or a bad status returns a text.
 */
#include "detail/DataSink.h"

#include <algorithm>
#include <chrono>
#include <thread>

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

      constexpr std::chrono::seconds lingerTime{1};

      SDOPackage::NameValue stringEntry(const char* name, const std::string& value)
      {
        SDOPackage::NameValue entry;
        entry.name = name;
        entry.value <<= value.c_str();
        return entry;
      }

      // The InPortCdr object an InPort publishes for a push connection.
      OpenRTM::InPortCdr_ptr inportObject(CORBA::ORB_ptr orb, const RTC::ConnectorProfile& profile,
                                          const std::string& target)
      {
        const std::string ior =
          propertyValue(stringProperties(profile.properties), "dataport.corba_cdr.inport_ior");
        if (ior.empty())
          throw ToolError::failure(target + " published no dataport.corba_cdr.inport_ior");
        return remoteCall(target, "narrow of its InPortCdr", [&] {
          CORBA::Object_var object = orb->string_to_object(ior.c_str());
          return OpenRTM::InPortCdr::_narrow(object.in());
        });
      }

    } // namespace

    DataSink::DataSink(Session& session, const PortClient& port, const std::string& connectionName,
                       const std::string& byteOrder)
      : m_port(port)
    {
      RTC::PortProfile_var portProfile = port.profile();
      const PropertyList properties = stringProperties(portProfile->properties);
      if (propertyValue(properties, keys::portType) != port_types::dataIn)
        throw ToolError::failure(port.target() + " is no InPort");
      m_dataType = propertyValue(properties, keys::dataType);

      m_profile.name = connectionName.c_str();
      // The empty id leaves the choice to the port. The code below relies on connect writing the
      // id and the port's properties back into m_profile.
      m_profile.connector_id = "";
      m_profile.ports.length(1);
      // The ports sequence releases its references, so it is given a duplicate.
      m_profile.ports[0] = RTC::PortService::_duplicate(port.ref());
      m_profile.properties.length(4);
      m_profile.properties[0] = stringEntry(keys::dataflowType, "push");
      m_profile.properties[1] = stringEntry(keys::interfaceType, "corba_cdr");
      m_profile.properties[2] = stringEntry(keys::subscriptionType, "flush");
      m_profile.properties[3] = stringEntry("dataport.serializer.cdr.endian", byteOrder);
      const RTC::ReturnCode_t code = port.connect(m_profile);
      if (code != RTC::RTC_OK)
        throw ToolError::failure("connect on " + port.target() + " returned " +
                                 returnCodeName(code));
      // The destructor does not run for an object whose constructor throws, so the connection has
      // to be undone here.
      try
        {
          m_inport = inportObject(session.orb(), m_profile, port.target());
        }
      catch (...)
        {
          port.disconnect(m_profile.connector_id.in());
          throw;
        }
    }

    DataSink::~DataSink()
    {
      try
        {
          m_port.disconnect(m_profile.connector_id.in());
        }
      catch (const std::exception&)
        {
          // A port that has gone drops the connection itself.
        }
    }

    // An empty result means success. A ToolError from the call becomes text, so the caller can
    // disconnect before it reports.
    std::string DataSink::put(const unsigned char* data, std::size_t size)
    {
      // The sequence borrows the caller's octets: marshalling copies them
      // once, into the request.
      const CORBA::ULong length = static_cast<CORBA::ULong>(size);
      // The last argument, false, keeps the sequence from freeing the buffer. The const_cast is
      // needed because the constructor takes a non-const pointer.
      const OpenRTM::CdrData datum(length, length, const_cast<CORBA::Octet*>(data), false);
      try
        {
          const OpenRTM::PortStatus status =
            remoteCall(m_port.target(), "put", [&] { return m_inport->put(datum); });
          if (status != OpenRTM::PORT_OK)
            return "put on " + m_port.target() + " returned status " +
                   std::to_string(static_cast<int>(status));
        }
      catch (const ToolError& failure)
        {
          return failure.what();
        }
      return {};
    }

    // Keeps the connection up for a while after a put, since destroying the sink disconnects it.
    void DataSink::linger() const
    {
      std::this_thread::sleep_for(lingerTime);
    }

  } // namespace detail
} // namespace rtctl
