/*
 * Runs the data verbs: rateVerb reports arrival rates, echoVerb prints data and injectVerb sends a
 * single datum. The two listening verbs share one pattern: they open a DataTap and take its queue
 * in slices of at most 100 ms, looking at the interrupt between slices, until the requested count
 * is reached or the user interrupts. Failures found here leave as ToolError, and the tap or sink
 * disconnects as its scope ends.
 */
#include "detail/DataVerbs.h"

#include "DataPort.hh"

#include <chrono>
#include <boost/optional.hpp>
#include <string>
#include <thread>

#include "detail/DataSink.h"
#include "detail/DataTap.h"
#include "detail/RecordVerbs.h"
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

      // A stamp of zero counts as unset. Otherwise sec 5 and nsec 500000000 give 5.5.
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
        // The whole seconds are taken off before the rest is turned into nanoseconds: 12.345 s
        // gives sec 12 and nsec 345000000.
        return Stamp{
          static_cast<unsigned long>(seconds.count()),
          static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())};
      }

    } // namespace

    void rateVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const PortClient port = session.port(invocation.operands[0]);
      const boost::optional<std::size_t> reports = countOption(invocation, 'c');
      RateWindow window(countOption(invocation, 'w').value_or(defaultWindow));
      const StepInterrupt interrupt;
      // Declared after interrupt, so the tap is destroyed, and disconnected, before interrupt is.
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
          // Counted from the planned time and not from now, so a late report does not shift the
          // ones after it.
          nextReport += reportPeriod;
          const boost::optional<RateReport> report = window.report();
          // A period without a report to show still prints a line and counts towards the requested
          // number.
          out << (report ? formatRateReport(*report) : std::string("no data")) << std::endl;
          ++printed;
        }
    }

    void echoVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      // A recording is echoed without the session, so no port is looked up.
      if (namesRecording(invocation.operands[0]))
        return echoRecording(invocation, out);
      const PortClient port = session.port(invocation.operands[0]);
      const boost::optional<std::size_t> count = countOption(invocation, 'c');
      const StepInterrupt interrupt;
      DataTap tap(session, port);
      // Tested before the loop, so an unprintable type ends the verb instead of failing datum by
      // datum.
      if (printableTypeName(tap.dataType()).empty())
        throw ToolError::failure("cannot print data of type '" + tap.dataType() + "' of " +
                                 port.target() + " ('rtctl hz' measures any type)");
      std::size_t printed = 0;
      while (!count || printed < *count)
        {
          for (const Arrival& arrival : tap.take(waitSlice))
            {
              const tools::Result<std::string> line = formatDatum(tap.dataType(), arrival.cdr);
              // A datum that cannot be decoded still prints a line and counts.
              out << (line.ok() ? line.value() : "undecodable: " + line.error()) << std::endl;
              // Without a count, printed is not advanced. Once the count is reached, the rest of
              // the batch already taken is discarded.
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
      std::string fault;
      std::string dataType;
      {
        // The sink comes first because the port tells which type to encode. A bad value therefore
        // fails with the connection open, and the sink's destructor closes it.
        DataSink sink(session, session.port(invocation.operands[0]), "rtctl_inject");
        dataType = sink.dataType();
        const tools::Result<std::vector<unsigned char>> datum =
          encodeDatum(dataType, invocation.operands[1], now());
        if (!datum.ok())
          throw ToolError::failure(datum.error());
        fault = sink.put(datum.value().data(), datum.value().size());
        if (fault.empty())
          sink.linger();
        if (fault.empty())
          out << printableTypeName(dataType) << " sent to " << sink.target() << "\n";
      }
      // Thrown outside the block, so the sink has been destroyed before the fault is reported.
      if (!fault.empty())
        throw ToolError::failure(fault);
    }

  } // namespace detail
} // namespace rtctl
