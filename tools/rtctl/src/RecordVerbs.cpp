/*
 * Records the data of ports into MCAP files, plays such files into InPorts, and prints their
 * summary or their data. Recording keeps a tap and a file channel for each operand under the same
 * index and polls the taps in turn until a limit or Ctrl-C. Playing first settles which channel
 * goes to which InPort, connects a sink for each channel id, and then sends either at the recorded
 * times or one datum per channel in each step of a master. The metadata written with a channel,
 * its data type and byte order, is what playing and printing later depend on. A std::runtime_error
 * from reading or writing a file is passed on as a ToolError.
 */
#include "detail/RecordVerbs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "detail/DataSink.h"
#include "detail/DataTap.h"
#include "detail/PlayMember.h"
#include "detail/RecordingReadAhead.h"
#include "detail/SharedImages.h"
#include "detail/WireText.h"
#include "detail/StepContextClient.h"
#include "detail/StepInterrupt.h"
#include "detail/ToolError.h"
#include "rtctl/DataCodec.h"
#include "rtctl/IdlSchema.h"
#include "rtctl/Mcap.h"

namespace rtctl
{
  namespace detail
  {
    namespace
    {

      using SystemClock = std::chrono::system_clock;

      // How long one port's queue is waited for in a round over the ports,
      // and how often the open chunk is written out: a recording killed
      // loses at most that much.
      constexpr std::chrono::milliseconds takeSlice{20};
      constexpr std::chrono::seconds flushPeriod{1};
      // Shared by defaultOutput() and namesRecording(), so a file named by default is also
      // recognised as a recording.
      const char* const recordingSuffix = ".mcap";

      // Gives the unit of the times in the file: 1.5 s after the clock's epoch becomes 1500000000.
      std::uint64_t nanoseconds(SystemClock::time_point at)
      {
        return static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
      }

      // The datum's own time stamp, or its arrival when it carries none.
      std::uint64_t publishTime(const std::vector<unsigned char>& cdr, std::uint64_t arrival)
      {
        const boost::optional<Stamp> stamp = leadingStamp(cdr);
        // A stamp of 0 s and 0 ns counts as not set; taken literally it would place the datum at
        // the epoch.
        if (!stamp || (stamp->sec == 0 && stamp->nsec == 0))
          return arrival;
        // Computed in 64 bits, since 5 s already exceed a 32-bit count of nanoseconds: sec 5 and
        // nsec 20 give 5000000020.
        return static_cast<std::uint64_t>(stamp->sec) * 1000000000ull + stamp->nsec;
      }

      // The name comes from the local time, to the second, and has no directory, so the file lands
      // in the working directory.
      std::string defaultOutput()
      {
        const std::time_t now = SystemClock::to_time_t(SystemClock::now());
        std::tm local{};
        localtime_r(&now, &local);
        std::ostringstream name;
        name << "rtctl_" << std::put_time(&local, "%Y%m%d_%H%M%S") << recordingSuffix;
        return name.str();
      }

      // recordVerb() uses this test to decide whether to inline pixels and channelOf() to note it
      // in the metadata, so both have to go by the same one.
      bool isImageType(const std::string& dataType)
      {
        return printableTypeName(dataType) == "Timed_cvMat";
      }

      // The shared images whose pixels could not be read: recorded as they
      // came, counted, and the last reason kept.
      struct SharedPixelFaults
      {
        // Called before the datum is written. A failure is only tallied here, so that one
        // unreadable image does not end the recording.
        void take(const tools::Result<bool>& inlined)
        {
          if (inlined.ok())
            return;
          ++count;
          last = inlined.error();
        }

        std::uint64_t count = 0;
        std::string last;
      };

      // Describes the tap's data well enough to use them without the port: connectSinks() and
      // echoRecording() read data_type and cdr_endian back by these very keys.
      mcap::Channel channelOf(const std::string& topic, const DataTap& tap)
      {
        mcap::Channel channel;
        channel.topic = topic;
        channel.messageEncoding = "cdr";
        channel.metadata["data_type"] = tap.dataType();
        // The data as the sender wrote them: plain CDR in the connection's
        // byte order, without an encapsulation header.
        channel.metadata["cdr_endian"] = tap.littleEndian() ? "little" : "big";
        if (isImageType(tap.dataType()))
          channel.metadata["shared_images"] = "inlined: pixels read from the sender's segment";
        // A type without a known IDL is recorded all the same; its schema fields stay empty, which
        // infoVerb() prints as "no schema".
        if (const boost::optional<IdlSchema> schema = idlSchemaOf(tap.dataType()))
          {
            channel.schemaName = schema->name;
            channel.schemaEncoding = "omgidl";
            channel.schemaData = schema->text;
          }
        return channel;
      }

      // A limit that is not set does not end the recording; with both set, the one reached first
      // does.
      struct RecordLimits
      {
        boost::optional<double> seconds;
        boost::optional<std::uint64_t> count;
      };

      // The duration is in seconds and may have a fraction, such as 2.5. The count is for all
      // ports together, because recordVerb() compares it with the writer's total.
      RecordLimits recordLimits(const Invocation& invocation)
      {
        RecordLimits limits;
        if (const boost::optional<std::string> duration = invocation.option('d'))
          limits.seconds = std::stod(*duration);
        if (const boost::optional<std::string> count = invocation.option('c'))
          limits.count = std::stoull(*count);
        return limits;
      }

      // Compression is on unless the option says exactly "none".
      mcap::Compression compressionOption(const Invocation& invocation)
      {
        return invocation.option('z').value_or("zstd") == "none" ? mcap::Compression::None
                                                                 : mcap::Compression::Zstd;
      }

      // Counts in units of 1024 * 1024 bytes: 1572864 bytes become "1.5 MiB".
      std::string megabytes(std::uint64_t bytes)
      {
        std::ostringstream text;
        text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024.0)
             << " MiB";
        return text.str();
      }

      // Lets a std::runtime_error of mcap::recover() pass; recordVerb() turns it into a ToolError.
      void recoverFile(const std::string& path, std::ostream& out)
      {
        const mcap::Recovery recovery = mcap::recover(path);
        if (recovery.kept.complete)
          out << path << " is complete: nothing to recover\n";
        else
          out << "recovered " << path << ": " << recovery.kept.statistics.messageCount
              << " data in " << recovery.kept.chunks.size() << " chunks kept, "
              << recovery.droppedBytes << " bytes after the last complete chunk dropped\n";
      }

      // Splits the count the opposite way to publishTime(): 5000000020 becomes sec 5 and nsec 20.
      std::string secondsText(std::uint64_t nanoseconds)
      {
        return stampText(Stamp{static_cast<unsigned long>(nanoseconds / 1000000000ull),
                               static_cast<unsigned long>(nanoseconds % 1000000000ull)});
      }

      // Callers that want only the summary leave out onMessage. Just std::runtime_error is
      // translated, so an exception of another kind thrown by onMessage passes through unchanged;
      // echoRecording() stops the walk that way.
      mcap::FileContents readRecording(
        const std::string& path,
        const std::function<void(const mcap::Channel&, const mcap::Message&)>& onMessage = {})
      {
        try
          {
            return mcap::readFile(path, onMessage);
          }
        catch (const std::runtime_error& failure)
          {
            throw ToolError::failure(failure.what());
          }
      }

      // Empty pieces are dropped, so "a,,b," gives a and b. Spaces are kept as part of the item.
      std::vector<std::string> commaSeparated(const std::string& text)
      {
        std::vector<std::string> items;
        std::istringstream pieces(text);
        for (std::string item; std::getline(pieces, item, ',');)
          if (!item.empty())
            items.push_back(item);
        return items;
      }

      // The result points into contents and is valid only while that lives unchanged. Of several
      // channels with one topic the first is found; null means there is none.
      const mcap::Channel* channelByTopic(const mcap::FileContents& contents,
                                          const std::string& topic)
      {
        for (const mcap::Channel& channel : contents.channels)
          if (channel.topic == topic)
            return &channel;
        return nullptr;
      }

      // A missing key reads as empty text, which connectSinks() takes to mean that nothing was
      // recorded about it.
      std::string metadataValue(const mcap::Channel& channel, const std::string& key)
      {
        const auto found = channel.metadata.find(key);
        return found == channel.metadata.end() ? std::string() : found->second;
      }

      // The channels to play (--channels, else all) and the InPort each goes
      // to: "TOPIC=INPORT" operands, or one INPORT for a single channel.
      std::map<std::uint16_t, std::string> playTargets(const Invocation& invocation,
                                                       const mcap::FileContents& contents)
      {
        // These point into contents.channels, so a channel looked up again by its topic can be
        // found here by comparing addresses.
        std::vector<const mcap::Channel*> chosen;
        if (const boost::optional<std::string> names = invocation.option('k'))
          for (const std::string& topic : commaSeparated(*names))
            {
              const mcap::Channel* channel = channelByTopic(contents, topic);
              if (!channel)
                throw ToolError::failure(invocation.operands[0] + " has no channel '" + topic +
                                         "'");
              chosen.push_back(channel);
            }
        else
          for (const mcap::Channel& channel : contents.channels)
            chosen.push_back(&channel);

        std::map<std::uint16_t, std::string> targets;
        // The first operand is the file; what follows says where the data go.
        const std::vector<std::string> mappings(invocation.operands.begin() + 1,
                                                invocation.operands.end());
        // The short form is a lone operand without '='. It names no topic, so it is accepted only
        // if exactly one channel is chosen.
        if (mappings.size() == 1 && mappings[0].find('=') == std::string::npos)
          {
            if (chosen.size() != 1)
              throw ToolError::usage("a single INPORT needs a single channel; the file plays " +
                                     std::to_string(chosen.size()) +
                                     " (give TOPIC=INPORT each, or --channels)");
            targets[chosen[0]->id] = mappings[0];
            return targets;
          }
        for (const std::string& mapping : mappings)
          {
            // Splitting at the last '=' lets a topic contain one: "a=b=in" sends topic "a=b" to
            // InPort "in".
            const std::string::size_type equals = mapping.rfind('=');
            if (equals == std::string::npos)
              throw ToolError::usage("'" + mapping + "' is no TOPIC=INPORT mapping");
            const mcap::Channel* channel = channelByTopic(contents, mapping.substr(0, equals));
            // A channel that exists but was not chosen with --channels is refused just like an
            // unknown one.
            if (!channel || std::find(chosen.begin(), chosen.end(), channel) == chosen.end())
              throw ToolError::failure(invocation.operands[0] + " plays no channel '" +
                                       mapping.substr(0, equals) + "'");
            // A topic that is mapped twice keeps the later InPort.
            targets[channel->id] = mapping.substr(equals + 1);
          }
        // A chosen channel without an InPort is an error, so that no data are left out silently.
        // With no mappings at all, the first chosen channel is the one reported.
        for (const mcap::Channel* channel : chosen)
          if (targets.count(channel->id) == 0)
            throw ToolError::usage("channel '" + channel->topic +
                                   "' has no InPort to play to (give " + channel->topic +
                                   "=INPORT, or leave it out with --channels)");
        return targets;
      }

      double numberOption(const Invocation& invocation, char letter, double fallback)
      {
        const boost::optional<std::string> text = invocation.option(letter);
        return text ? std::stod(*text) : fallback;
      }

      // Waits until the time comes, or Ctrl-C; false on Ctrl-C.
      bool waitUntil(std::chrono::steady_clock::time_point due, const StepInterrupt& interrupt)
      {
        // Sleeping in slices bounds how long Ctrl-C goes unnoticed: with 120 ms left the sleeps
        // are 50, 50 and about 20 ms.
        constexpr std::chrono::milliseconds slice{50};
        // The interrupt is asked before the clock, so a datum that is already due is not sent any
        // more after Ctrl-C.
        while (!interrupt.requested())
          {
            const auto now = std::chrono::steady_clock::now();
            if (now >= due)
              return true;
            std::this_thread::sleep_for(
              std::min<std::chrono::steady_clock::duration>(due - now, slice));
          }
        return false;
      }

      using PlaySinks = std::map<std::uint16_t, std::unique_ptr<DataSink>>;

      // A connection to each channel's InPort, whose data type must be the
      // recorded one.
      PlaySinks connectSinks(Session& session, const mcap::FileContents& contents,
                             const std::map<std::uint16_t, std::string>& targets)
      {
        PlaySinks sinks;
        for (const auto& target : targets)
          {
            // A channel's id is taken as its place in the list counted from 1, so id 3 is element
            // 2.
            const mcap::Channel& channel = contents.channels.at(target.first - 1u);
            // The data are sent byte for byte as recorded, so the sink has to use the byte order
            // of the recording. A channel that names none counts as little-endian.
            std::unique_ptr<DataSink> sink(
              new DataSink(session, session.port(target.second), "rtctl_play",
                           metadataValue(channel, "cdr_endian") == "big" ? "big" : "little"));
            const std::string recordedType = metadataValue(channel, "data_type");
            // A channel that names no data type cannot be compared and is accepted as it is.
            if (!recordedType.empty() && sink->dataType() != recordedType)
              throw ToolError::failure("channel '" + channel.topic + "' holds " + recordedType +
                                       ", " + sink->target() + " takes " + sink->dataType());
            // The map owns the sinks, so if a later channel fails, the ones connected before it
            // are destroyed on the way out.
            sinks[target.first] = std::move(sink);
          }
        return sinks;
      }

      // Waits until the member has sent its last datum (when it has any), or
      // Ctrl-C. The master is asked now and then whether it still answers,
      // so that one that has gone ends the wait instead of steps that never
      // come: the failure is returned, empty while it answers.
      std::string awaitLastStep(PlayMember& member, const StepContextClient& master, bool anyData,
                                const StepInterrupt& interrupt)
      {
        constexpr std::chrono::seconds masterCheckPeriod{1};
        auto nextCheck = std::chrono::steady_clock::now() + masterCheckPeriod;
        // Without data the wait ends at once. Otherwise the member is asked in rounds of 100 ms,
        // and Ctrl-C is noticed between two of them.
        while (anyData && !member.waitUntilDone(std::chrono::milliseconds(100)) &&
               !interrupt.requested())
          {
            if (std::chrono::steady_clock::now() < nextCheck)
              continue;
            // Counted on from the planned time rather than from now, so the delay of a round does
            // not stretch the period.
            nextCheck += masterCheckPeriod;
            try
              {
                // The counter's value is of no interest; the call is made for the ToolError that
                // shows the master is gone.
                master.commonCounter();
              }
            catch (const ToolError& failure)
              {
                return failure.what();
              }
          }
        return {};
      }

      // "play --step": the player joins the master as a member; in each step
      // it sends the next datum of each channel, until every channel is
      // through. The data wait in memory meanwhile.
      void playInSteps(Session& session, const std::string& masterPath, const std::string& path,
                       const PlaySinks& sinks, std::uint64_t first, std::ostream& out)
      {
        // Only a channel with at least one datum to play gets a queue, so an empty map means that
        // there is nothing to send.
        std::map<std::uint16_t, std::deque<mcap::Message>> queues;
        // The whole file is read before the player joins, so no step of the master has to wait for
        // the disk.
        readRecording(path, [&](const mcap::Channel& channel, const mcap::Message& message) {
          if (sinks.count(channel.id) != 0 && message.logTime >= first)
            queues[channel.id].push_back(message);
        });
        std::uint64_t played = 0;
        std::string fault;
        // Sends at most one datum per channel and returns whether any are left. Queues of 3 and 1
        // data take three steps: the first sends two and returns true, the second sends one and
        // returns true, the third sends the last and returns false. It holds the queues, played
        // and fault by reference, so they have to outlive the member that calls it.
        const auto step = [&] {
          bool more = false;
          for (auto& queue : queues)
            {
              if (queue.second.empty())
                continue;
              const mcap::Message& next = queue.second.front();
              // On failure the datum is neither counted nor removed, and the channels after it get
              // nothing in this step. The reason waits in fault until the player has left the
              // master.
              fault = sinks.at(queue.first)->put(next.data.data(), next.data.size());
              if (!fault.empty())
                return false;
              ++played;
              queue.second.pop_front();
              // Accumulated over the channels: one that still has data is enough to ask for
              // another step.
              more = more || !queue.second.empty();
            }
          return more;
        };

        const StepContextClient master =
          StepContextClient::of(session.orb(), session.component(masterPath));
        CORBA::Object_var poaObject = session.orb()->resolve_initial_references("RootPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject.in());
        PortableServer::POAManager_var manager = poa->the_POAManager();
        // A POA manager starts out holding requests; until it is activated, the master's calls to
        // the member would wait undelivered.
        manager->activate();
        // Comes before the member, whose constructor takes the reference to this context.
        PortableServer::Servant_var<PlayContext> ownContext(new PlayContext);
        const PortableServer::ObjectId_var contextId = poa->activate_object(ownContext.in());
        CORBA::Object_var contextObject = poa->id_to_reference(contextId.in());
        RTC::ExecutionContext_var contextReference =
          RTC::ExecutionContext::_narrow(contextObject.in());
        // The process id keeps the names of several players on one host apart.
        PortableServer::Servant_var<PlayMember> member(
          new PlayMember("rtctl_play" + std::to_string(::getpid()), step, contextReference.in()));
        const PortableServer::ObjectId_var id = poa->activate_object(member.in());
        CORBA::Object_var object = poa->id_to_reference(id.in());
        RTC::LightweightRTObject_var reference = RTC::LightweightRTObject::_narrow(object.in());

        // Active in its own context from the start: the master executes it
        // in each step once every member is active.
        ownContext->setState(RTC::ACTIVE_STATE);
        // In place before the player joins, so that Ctrl-C ends the wait below and the player
        // still leaves the master in order.
        const StepInterrupt interrupt;
        const RTC::ReturnCode_t added = master.addComponent(reference.in());
        std::string masterLost;
        // Only a player that was accepted has steps to wait for and a membership to give up.
        if (added == RTC::RTC_OK)
          {
            masterLost = awaitLastStep(*member, master, !queues.empty(), interrupt);
            ownContext->setState(RTC::INACTIVE_STATE);
            // A master that has stopped answering is not called again.
            if (masterLost.empty())
              master.removeComponent(reference.in());
          }
        // Both objects are taken out of the POA before the failures gathered above are thrown, so
        // those exits clean up like the successful one.
        poa->deactivate_object(id.in());
        poa->deactivate_object(contextId.in());
        if (added != RTC::RTC_OK)
          throw ToolError::failure("add_component in " + master.target() + " returned " +
                                   returnCodeName(added) + "; the log of the process of " +
                                   master.target() + " names the reason");
        // Takes precedence over a failed put when both have happened.
        if (!masterLost.empty())
          throw ToolError::failure("the master stopped answering while the player took part: " +
                                   masterLost + " (after " + std::to_string(played) + " data)");
        if (!fault.empty())
          throw ToolError::failure(fault + " (after " + std::to_string(played) + " data)");
        // A datum played means that there is at least one sink, so begin() may be dereferenced.
        if (played > 0)
          sinks.begin()->second->linger();
        out << "played " << played << " data of " << sinks.size()
            << (sinks.size() == 1 ? " channel" : " channels") << " from " << path << " in "
            << member->steps() << " steps of " << master.target() << "\n";
      }

    } // namespace

    void recordVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      // Here the operand names a file and not a port, so this has to be settled before taps are
      // made from the operands.
      if (invocation.has('R'))
        {
          try
            {
              return recoverFile(invocation.operands[0], out);
            }
          catch (const std::runtime_error& failure)
            {
              throw ToolError::failure(failure.what());
            }
        }
      const RecordLimits limits = recordLimits(invocation);
      const std::string output = invocation.option('o').value_or(defaultOutput());
      std::vector<std::unique_ptr<DataTap>> taps;
      // The taps come before the writer, so one that throws leaves no output file behind.
      for (const std::string& operand : invocation.operands)
        taps.emplace_back(new DataTap(session, session.port(operand)));

      std::unique_ptr<mcap::Writer> writer;
      // Index i stands for the same operand in taps, channels and images; the loop below relies on
      // it.
      std::vector<std::uint16_t> channels;
      try
        {
          writer.reset(new mcap::Writer(output, compressionOption(invocation)));
          // The topic is the operand as it was typed, and playVerb() needs the same text in
          // --channels and TOPIC=INPORT.
          for (std::size_t i = 0; i < taps.size(); ++i)
            channels.push_back(writer->addChannel(channelOf(invocation.operands[i], *taps[i])));
        }
      catch (const std::runtime_error& failure)
        {
          throw ToolError::failure(failure.what());
        }

      // Images sent through shared memory are recorded with their pixels.
      std::vector<bool> images;
      // Worked out once, so that the type name is not examined again for each datum.
      for (const std::unique_ptr<DataTap>& tap : taps)
        images.push_back(isImageType(tap->dataType()));
      SharedImageInliner inliner;
      SharedPixelFaults sharedPixels;

      const StepInterrupt interrupt;
      // The limit and the flushes go by the steady clock, which a change of the system time does
      // not move. The times written with the data come from the system clock.
      const auto started = std::chrono::steady_clock::now();
      auto nextFlush = started + flushPeriod;
      std::uint64_t dropped = 0;
      const auto done = [&] {
        if (interrupt.requested())
          return true;
        if (limits.count && writer->statistics().messageCount >= *limits.count)
          return true;
        return limits.seconds &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >=
                 *limits.seconds;
      };
      try
        {
          while (!done())
            {
              // Five silent ports make a round of about 5 * 20 = 100 ms. Asking done() at each
              // port keeps a limit or Ctrl-C from waiting for the rest of the round.
              for (std::size_t i = 0; i < taps.size() && !done(); ++i)
                {
                  for (Arrival& arrival : taps[i]->take(takeSlice))
                    {
                      // Has to happen before write(), which stores arrival.cdr as it is at that
                      // moment.
                      if (images[i])
                        sharedPixels.take(
                          inliner.inlinePixels(arrival.cdr, taps[i]->littleEndian()));
                      const std::uint64_t logTime = nanoseconds(arrival.at);
                      writer->write(channels[i], logTime, publishTime(arrival.cdr, logTime),
                                    arrival.cdr.data(), arrival.cdr.size());
                      // Keeps the count exact: with a limit of 10, 8 written and 4 taken, two are
                      // written and the other two are left out.
                      if (done())
                        break;
                    }
                  // Added up round by round, which relies on takeDropped() giving only the drops
                  // since the call before.
                  dropped += taps[i]->takeDropped();
                }
              if (std::chrono::steady_clock::now() >= nextFlush)
                {
                  writer->flush();
                  // Moves on by one period whatever the delay, so after a long stall the following
                  // rounds each flush until the schedule is caught up.
                  nextFlush += flushPeriod;
                }
            }
          // Limits and Ctrl-C merely end the loop, so the file is finished in both cases.
          writer->finish();
        }
      catch (const std::runtime_error& failure)
        {
          throw ToolError::failure(failure.what());
        }
      out << "recorded " << writer->statistics().messageCount << " data of " << taps.size()
          << (taps.size() == 1 ? " port" : " ports") << " into " << output << " ("
          << megabytes(writer->bytesWritten()) << ", " << dropped << " dropped)\n";
      if (sharedPixels.count > 0)
        out << sharedPixels.count
            << " shared-memory images recorded without their pixels, which could not be read ("
            << sharedPixels.last << ")\n";
    }

    void playVerb(const Invocation& invocation, Session& session, std::ostream& out)
    {
      const std::string& path = invocation.operands[0];
      // Read for the channels and statistics only; the data are read again while playing.
      const mcap::FileContents contents = readRecording(path);
      // The operands are checked in full by playTargets() before the first connection is made.
      const PlaySinks sinks = connectSinks(session, contents, playTargets(invocation, contents));
      // The offset is in seconds: 2.5 adds 2500000000 ns to the time of the first datum. Earlier
      // data are skipped, and this becomes time zero of the playing.
      const std::uint64_t first =
        contents.statistics.messageStartTime +
        static_cast<std::uint64_t>(numberOption(invocation, 't', 0.0) * 1e9);
      // The master's steps set the pace here, so the rate and the repeat option have no effect.
      if (const boost::optional<std::string> master = invocation.option('m'))
        return playInSteps(session, *master, path, sinks, first, out);

      const double rate = numberOption(invocation, 'r', 1.0);
      const StepInterrupt interrupt;
      std::uint64_t played = 0;
      std::string fault;
      do
        {
          // A new reader for each pass starts again at the beginning of the file. The filter runs
          // on the reader's thread, where it only looks things up in a map that does not change.
          // It also keeps the unsigned difference logTime - first from wrapping below.
          RecordingReadAhead messages(path, [&](const mcap::Message& message) {
            return sinks.count(message.channelId) != 0 && message.logTime >= first;
          });
          // Taken anew for each pass, so a repetition keeps the recorded spacing.
          const auto started = std::chrono::steady_clock::now();
          mcap::Message message;
          try
            {
              // A failure on the reader's thread is thrown here by next(), after the data read
              // before it have been handed over.
              while (fault.empty() && messages.next(message))
                {
                  // Counted from the start of the pass and not from the datum before, so that
                  // delays in sending do not add up. At rate 2, a datum logged 3 s after first is
                  // due 1.5 s after started.
                  const auto due =
                    started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double, std::nano>(
                                  static_cast<double>(message.logTime - first) / rate));
                  if (!waitUntil(due, interrupt))
                    break;
                  fault =
                    sinks.at(message.channelId)->put(message.data.data(), message.data.size());
                  // A datum that failed is not counted, and the fault it leaves ends both loops.
                  played += fault.empty() ? 1 : 0;
                }
            }
          catch (const std::runtime_error& failure)
            {
              throw ToolError::failure(failure.what());
            }
        }
      while (invocation.has('L') && fault.empty() && !interrupt.requested());
      if (!fault.empty())
        throw ToolError::failure(fault + " (after " + std::to_string(played) + " data)");
      if (played > 0)
        sinks.begin()->second->linger();
      out << "played " << played << " data of " << sinks.size()
          << (sinks.size() == 1 ? " channel" : " channels") << " from " << path << "\n";
    }

    void infoVerb(const Invocation& invocation, Session&, std::ostream& out)
    {
      const std::string& path = invocation.operands[0];
      const mcap::FileContents contents = readRecording(path);
      const mcap::Statistics& statistics = contents.statistics;
      const double seconds =
        static_cast<double>(statistics.messageEndTime - statistics.messageStartTime) * 1e-9;
      out << "library:     " << contents.library << "\n"
          << "profile:     " << contents.profile << "\n"
          << "messages:    " << statistics.messageCount << "\n";
      if (statistics.messageCount > 0)
        out << "duration:    " << std::fixed << std::setprecision(3) << seconds << " s\n"
            << "start:       " << secondsText(statistics.messageStartTime) << "\n"
            << "end:         " << secondsText(statistics.messageEndTime) << "\n";
      // One file may mix compressions; an empty name stands for a chunk stored as it is. One such
      // chunk and three with zstd print as "none [1/4 chunks] zstd [3/4 chunks]".
      std::map<std::string, std::size_t> chunksByCompression;
      for (const mcap::ChunkIndex& chunk : contents.chunks)
        ++chunksByCompression[chunk.compression.empty() ? "none" : chunk.compression];
      out << "compression:";
      for (const auto& entry : chunksByCompression)
        out << " " << entry.first << " [" << entry.second << "/" << contents.chunks.size()
            << " chunks]";
      out << " [" << megabytes(contents.uncompressedSize) << "/"
          << megabytes(contents.compressedSize) << "]\n"
          << "size:        " << megabytes(contents.fileSize) << "\n"
          << "channels:\n";
      for (const mcap::Channel& channel : contents.channels)
        {
          // A channel without an entry in the counts is listed with 0 data.
          const auto counted = statistics.channelMessageCounts.find(channel.id);
          const std::uint64_t count =
            counted == statistics.channelMessageCounts.end() ? 0 : counted->second;
          out << "  (" << channel.id << ") " << channel.topic << "  " << count << " msgs";
          // Divides by the duration of the whole file, not of the channel: 50 data in a file of 10
          // s show 5.00 Hz. With a single datum the duration is 0 and no rate is printed.
          if (seconds > 0)
            out << " (" << std::fixed << std::setprecision(2)
                << static_cast<double>(count) / seconds << " Hz)";
          out << "  "
              << (channel.schemaName.empty()
                    ? "no schema"
                    : channel.schemaName + " [" + channel.schemaEncoding + "]")
              << "  " << channel.messageEncoding << "\n";
        }
      out << "summary:     "
          << (contents.complete
                ? "complete"
                : "missing: the file was cut short (rtctl record --recover " + path + ")")
          << "\n";
    }

    bool namesRecording(const std::string& operand)
    {
      const std::string suffix = recordingSuffix;
      // The operand has to be longer than the suffix, so a bare ".mcap" does not count, and the
      // subtraction below cannot wrap.
      return operand.size() > suffix.size() &&
             operand.compare(operand.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    void echoRecording(const Invocation& invocation, std::ostream& out)
    {
      const std::string& path = invocation.operands[0];
      boost::optional<std::uint64_t> count;
      if (const boost::optional<std::string> text = invocation.option('c'))
        count = std::stoull(*text);
      // A file of several channels names each datum's channel.
      const bool several = readRecording(path).channels.size() > 1;
      std::uint64_t printed = 0;
      // Thrown to leave the walk through the file early. It is no std::runtime_error, so
      // readRecording() does not turn it into a failure.
      struct Enough
      {
      };
      try
        {
          readRecording(path, [&](const mcap::Channel& channel, const mcap::Message& message) {
            const auto dataType = channel.metadata.find("data_type");
            const auto endian = channel.metadata.find("cdr_endian");
            // A channel that names no byte order counts as little-endian, as in connectSinks().
            const bool little = endian == channel.metadata.end() || endian->second == "little";
            // A datum that cannot be decoded still gets its line, with the reason, and the walk
            // goes on.
            const tools::Result<std::string> line =
              dataType == channel.metadata.end()
                ? tools::Result<std::string>::failure("the channel names no data type")
                : formatDatum(dataType->second, message.data, little);
            out << (several ? channel.topic + "  " : std::string())
                << (line.ok() ? line.value() : "undecodable: " + line.error()) << "\n";
            // Checked after printing, so a count of 3 prints the third datum and then stops.
            if (count && ++printed == *count)
              throw Enough{};
          });
        }
      catch (const Enough&)
        {
        }
    }

  } // namespace detail
} // namespace rtctl
