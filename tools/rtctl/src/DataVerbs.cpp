#include "detail/DataVerbs.h"

#include "DataPort.hh"

#include <chrono>
#include <boost/optional.hpp>
#include <string>
#include <thread>

#include "detail/DataTap.h"
#include "detail/RemoteCall.h"
#include "detail/StepInterrupt.h"
#include "detail/ToolError.h"
#include "detail/WireText.h"
#include "rtctl/DataCodec.h"
#include "rtctl/PortProperties.h"
#include "rtctl/RateWindow.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      using SystemClock = std::chrono::system_clock;

      // How often a waiting verb looks for Ctrl-C and how often "hz" reports.
      constexpr std::chrono::milliseconds waitSlice{100};
      constexpr std::chrono::seconds reportPeriod{1};
      constexpr std::size_t defaultWindow = 100;
      // How long "inject" stays connected after its datum was taken.
      constexpr std::chrono::seconds injectLinger{1};

      double secondsOf(SystemClock::time_point at)
      {
        return std::chrono::duration<double>(at.time_since_epoch()).count();
      }

      // --count N or --window N: a positive number, checked by the parser.
      boost::optional<std::size_t> countOption(const Invocation& invocation, char letter)
      {
        const boost::optional<std::string> text = invocation.option(letter);
        if (!text)
          return boost::none;
        return static_cast<std::size_t>(std::stoul(*text));
      }

      boost::optional<double> stampSeconds(const std::vector<unsigned char>& cdr)
      {
        const boost::optional<Stamp> stamp = leadingStamp(cdr);
        if (!stamp || (stamp->sec == 0 && stamp->nsec == 0))
          return boost::none;
        return static_cast<double>(stamp->sec) + static_cast<double>(stamp->nsec) * 1e-9;
      }

      void interrupted(const StepInterrupt& interrupt)
      {
        if (interrupt.requested())
          throw ToolError::interrupted("interrupted");
      }

      Stamp now()
      {
        const auto sinceEpoch = SystemClock::now().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        return Stamp{
          static_cast<unsigned long>(seconds.count()),
          static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())};
      }

      SDOPackage::NameValue stringEntry(const char* name, const char* value)
      {
        SDOPackage::NameValue entry;
        entry.name = name;
        entry.value <<= value;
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

    void rateVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const PortClient port = session.port(invocation.operands[0]);
      const boost::optional<std::size_t> reports = countOption(invocation, 'c');
      RateWindow window(countOption(invocation, 'w').value_or(defaultWindow));
      const StepInterrupt interrupt;
      DataTap tap(session, port);
      std::size_t printed = 0;
      auto nextReport = std::chrono::steady_clock::now() + reportPeriod;
      while (!reports || printed < *reports)
        {
          for (const Arrival& arrival : tap.take(waitSlice))
            window.add(secondsOf(arrival.at), arrival.cdr.size(), stampSeconds(arrival.cdr));
          interrupted(interrupt);
          if (std::chrono::steady_clock::now() < nextReport)
            continue;
          nextReport += reportPeriod;
          const boost::optional<RateReport> report = window.report();
          out << (report ? formatRateReport(*report) : std::string("no data")) << std::endl;
          ++printed;
        }
    }

    void echoVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const PortClient port = session.port(invocation.operands[0]);
      const boost::optional<std::size_t> count = countOption(invocation, 'c');
      const StepInterrupt interrupt;
      DataTap tap(session, port);
      if (printableTypeName(tap.dataType()).empty())
        throw ToolError::failure("cannot print data of type '" + tap.dataType() + "' of " +
                                 port.target() + " ('rtctl hz' measures any type)");
      std::size_t printed = 0;
      while (!count || printed < *count)
        {
          for (const Arrival& arrival : tap.take(waitSlice))
            {
              const tools::Result<std::string> line = formatDatum(tap.dataType(), arrival.cdr);
              out << (line.ok() ? line.value() : "undecodable: " + line.error()) << std::endl;
              if (count && ++printed == *count)
                break;
            }
          if (const std::size_t dropped = tap.takeDropped())
            out << "(" << dropped << " data dropped: printing fell behind)" << std::endl;
          interrupted(interrupt);
        }
    }

    void injectVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const PortClient port = session.port(invocation.operands[0]);
      RTC::PortProfile_var portProfile = port.profile();
      const PropertyList properties = stringProperties(portProfile->properties);
      if (propertyValue(properties, keys::portType) != port_types::dataIn)
        throw ToolError::failure(port.target() + " is no InPort");
      const std::string dataType = propertyValue(properties, keys::dataType);
      const tools::Result<std::vector<unsigned char>> datum =
        encodeDatum(dataType, invocation.operands[1], now());
      if (!datum.ok())
        throw ToolError::failure(datum.error());

      // The InPort alone is in the profile: it publishes its InPortCdr object,
      // which takes the one datum; the connection is dropped afterwards.
      RTC::ConnectorProfile profile;
      profile.name = "rtctl_inject";
      profile.connector_id = "";
      profile.ports.length(1);
      profile.ports[0] = RTC::PortService::_duplicate(port.ref());
      profile.properties.length(4);
      profile.properties[0] = stringEntry(keys::dataflowType, "push");
      profile.properties[1] = stringEntry(keys::interfaceType, "corba_cdr");
      profile.properties[2] = stringEntry(keys::subscriptionType, "flush");
      profile.properties[3] = stringEntry("dataport.serializer.cdr.endian", "little,big");
      const RTC::ReturnCode_t code = port.connect(profile);
      if (code != RTC::RTC_OK)
        throw ToolError::failure("connect on " + port.target() + " returned " +
                                 returnCodeName(code));
      std::string fault;
      try
        {
          OpenRTM::InPortCdr_var inport = inportObject(session.orb(), profile, port.target());
          OpenRTM::CdrData data;
          data.length(static_cast<CORBA::ULong>(datum.value().size()));
          std::copy(datum.value().begin(), datum.value().end(), data.get_buffer());
          const OpenRTM::PortStatus status =
            remoteCall(port.target(), "put", [&] { return inport->put(data); });
          if (status != OpenRTM::PORT_OK)
            fault = "put on " + port.target() + " returned status " +
                    std::to_string(static_cast<int>(status));
        }
      catch (const ToolError& failure)
        {
          fault = failure.what();
        }
      // An InPort reads only while it has a connection: one with no other
      // connection would never see the datum if it were dropped at once.
      if (fault.empty())
        std::this_thread::sleep_for(injectLinger);
      port.disconnect(profile.connector_id.in());
      if (!fault.empty())
        throw ToolError::failure(fault);
      out << printableTypeName(dataType) << " sent to " << port.target() << "\n";
    }

  } // namespace detail
} // namespace rtctl
