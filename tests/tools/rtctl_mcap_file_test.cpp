// Recordings written, read back and recovered after being cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtctl/Mcap.h"

namespace
{

  using rtctl::mcap::Channel;
  using rtctl::mcap::Compression;
  using rtctl::mcap::Message;

  // The name is built from the process id alone, so two TempFiles alive in one process share one
  // file. A test that holds two must have read what it needs of the first before it writes through
  // the second.
  struct TempFile
  {
    TempFile() : path("/tmp/rtctl_mcap_test_" + std::to_string(::getpid()) + ".mcap") {}
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
  };

  std::vector<unsigned char> fileBytes(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
  }

  // size may be less than bytes.size() to write a shortened file, but must not exceed it, as
  // file.write would then read past the vector.
  void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes,
                  std::size_t size)
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }

  // An empty schemaName makes a channel without a schema: its name, encoding and text are then all
  // empty.
  Channel channel(const std::string& topic, const std::string& schemaName)
  {
    Channel made;
    made.topic = topic;
    made.schemaName = schemaName;
    made.schemaEncoding = schemaName.empty() ? "" : "omgidl";
    made.schemaData = schemaName.empty() ? "" : "module RTC { struct TimedLong { long data; }; };";
    made.messageEncoding = "cdr";
    made.metadata = {{"cdr_endian", "little"}};
    return made;
  }

  // Messages of two channels, data of growing size (the first one empty).
  std::vector<Message> sampleMessages()
  {
    std::vector<Message> messages;
    for (std::uint32_t i = 0; i < 12; ++i)
      {
        Message message;
        // Channels alternate 1, 2, 1, 2 and the sequence counts up per channel: i = 5 gives
        // channel 2, sequence 2. writeSample passes no sequence on, so this is the numbering the
        // writer itself has to produce.
        message.channelId = static_cast<std::uint16_t>(1 + i % 2);
        message.sequence = i / 2;
        message.logTime = 1000000000ull * (1700000000 + i);
        message.publishTime = message.logTime - 5;
        for (std::uint32_t b = 0; b < i * 7; ++b)
          message.data.push_back(static_cast<unsigned char>(b * 31 + i));
        messages.push_back(message);
      }
    return messages;
  }

  // Writes the sample, chunkSize 1 closing a chunk after every message.
  void writeSample(const std::string& path, Compression compression, std::size_t chunkSize)
  {
    rtctl::mcap::Writer writer(path, compression, chunkSize);
    // The ids follow the order of these calls, and sampleMessages has 1 and 2 fixed in its
    // messages, so the two lines must stay in this order.
    EXPECT_EQ(1, writer.addChannel(channel("/host/a.rtc:out", "RTC::TimedLong")));
    EXPECT_EQ(2, writer.addChannel(channel("/host/b.rtc:out", "")));
    for (const Message& message : sampleMessages())
      writer.write(message.channelId, message.logTime, message.publishTime, message.data.data(),
                   message.data.size());
    writer.finish();
  }

  // Collects the messages in the order readFile hands them to the callback; what readFile returns
  // is copied out only when contents is given.
  std::vector<Message> readMessages(const std::string& path,
                                    rtctl::mcap::FileContents* contents = nullptr)
  {
    std::vector<Message> messages;
    const rtctl::mcap::FileContents read = rtctl::mcap::readFile(
      path, [&](const Channel&, const Message& message) { messages.push_back(message); });
    if (contents)
      *contents = read;
    return messages;
  }

  void expectSameMessages(const std::vector<Message>& expected, const std::vector<Message>& actual)
  {
    // Stops before the loop would index past the shorter list. A failed ASSERT leaves only this
    // function, so the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      {
        EXPECT_EQ(expected[i].channelId, actual[i].channelId) << i;
        EXPECT_EQ(expected[i].sequence, actual[i].sequence) << i;
        EXPECT_EQ(expected[i].logTime, actual[i].logTime) << i;
        EXPECT_EQ(expected[i].publishTime, actual[i].publishTime) << i;
        EXPECT_EQ(expected[i].data, actual[i].data) << i;
      }
  }

  TEST(McapFile, WhatIsWrittenIsReadBackWithChannelsSchemasAndStatistics)
  {
    const struct
    {
      Compression compression;
      std::size_t chunkSize;
      // The sample holds 7 * (0 + 1 + ... + 11) = 462 bytes of data: far below 4 MiB, hence one
      // chunk, while size 1 gives one chunk for each of the 12 messages and 200 lies between.
      std::size_t chunks;
    } cases[] = {
      {Compression::Zstd, 4u << 20, 1},
      {Compression::None, 4u << 20, 1},
      {Compression::Zstd, 1, 12},
      {Compression::None, 200, 4},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE("compression " + std::string(rtctl::mcap::compressionName(c.compression)) +
                     ", chunk size " + std::to_string(c.chunkSize));
        TempFile file;
        writeSample(file.path, c.compression, c.chunkSize);
        rtctl::mcap::FileContents contents;
        expectSameMessages(sampleMessages(), readMessages(file.path, &contents));
        EXPECT_TRUE(contents.complete);
        EXPECT_EQ("rtctl", contents.library);
        EXPECT_EQ(c.chunks, contents.chunks.size());
        ASSERT_EQ(2u, contents.channels.size());
        EXPECT_EQ("/host/a.rtc:out", contents.channels[0].topic);
        EXPECT_EQ("RTC::TimedLong", contents.channels[0].schemaName);
        EXPECT_EQ("omgidl", contents.channels[0].schemaEncoding);
        EXPECT_EQ("little", contents.channels[0].metadata.at("cdr_endian"));
        EXPECT_EQ("", contents.channels[1].schemaName);
        EXPECT_EQ(12u, contents.statistics.messageCount);
        EXPECT_EQ(6u, contents.statistics.channelMessageCounts.at(2));
        EXPECT_EQ(sampleMessages().front().logTime, contents.statistics.messageStartTime);
        EXPECT_EQ(sampleMessages().back().logTime, contents.statistics.messageEndTime);
      }
  }

  // Cuts the file at each size from the end of its header up to one byte short of whole, recovers
  // it in place and reads it again. With chunk size 1 a chunk holds one message, so the count of
  // whole chunks is also the count of messages that must survive.
  TEST(McapFile, AFileCutAnywhereIsRecoveredUpToItsLastCompleteChunk)
  {
    for (const Compression compression : {Compression::None, Compression::Zstd})
      {
        TempFile whole;
        writeSample(whole.path, compression, 1);
        // Has to be in memory before the first cut is written, since whole and cut name the same
        // path.
        const std::vector<unsigned char> bytes = fileBytes(whole.path);
        rtctl::mcap::FileContents original;
        readMessages(whole.path, &original);
        ASSERT_EQ(12u, original.chunks.size());

        TempFile cut;
        // 8 bytes of magic, 9 of record opcode and length, 4 for the length of an empty profile,
        // then 4 and 5 for the length and text of the library name "rtctl": 30 in all.
        const std::size_t headerEnd = 8 + 9 + 4 + 4 + 5;
        for (std::size_t size = headerEnd; size < bytes.size(); ++size)
          {
            SCOPED_TRACE("cut at " + std::to_string(size) + " of " + std::to_string(bytes.size()));
            // Written anew from the intact bytes, because recover changed the file in the round
            // before.
            writeBytes(cut.path, bytes, size);
            std::size_t wholeChunks = 0;
            // A chunk counts once its end fits: one starting at 100 with length 80 counts from
            // size 180 on, not at 179.
            for (const rtctl::mcap::ChunkIndex& chunk : original.chunks)
              wholeChunks += chunk.chunkStartOffset + chunk.chunkLength <= size ? 1 : 0;
            // A file cut inside its summary still holds every chunk.
            const rtctl::mcap::Recovery recovery = rtctl::mcap::recover(cut.path);
            EXPECT_EQ(size - recovery.kept.readableEnd, recovery.droppedBytes);

            rtctl::mcap::FileContents recovered;
            const std::vector<Message> messages = readMessages(cut.path, &recovered);
            ASSERT_TRUE(recovered.complete);
            EXPECT_EQ(wholeChunks, recovered.chunks.size());
            const std::vector<Message> sample = sampleMessages();
            expectSameMessages(std::vector<Message>(sample.begin(), sample.begin() + wholeChunks),
                               messages);
            EXPECT_EQ(wholeChunks, recovered.statistics.messageCount);
          }
      }
  }

  TEST(McapFile, FilesThatCannotBeReadAreNamedWithWhatIsWrong)
  {
    TempFile file;
    writeSample(file.path, Compression::None, 1);
    std::vector<unsigned char> bytes = fileBytes(file.path);
    rtctl::mcap::FileContents contents;
    readMessages(file.path, &contents);

    const struct
    {
      const char* what;
      // Position of the byte to change; 0 leaves the bytes as they are. In the damaged chunk the
      // fields ahead of its uncompressed records take 49 bytes, so 60 lands inside the records.
      std::size_t offset;
      std::size_t size;
      const char* message;
    } cases[] = {
      {"not an MCAP file", 1, bytes.size(), "is not an MCAP file"},
      {"a chunk's records damaged", contents.chunks[3].chunkStartOffset + 60, bytes.size(),
       "cannot be read"},
      {"cut inside the header", 0, 12, "ends inside its header"},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> damaged = bytes;
        if (c.offset > 0)
          damaged[c.offset] ^= 0x5a;
        writeBytes(file.path, damaged, c.size);
        try
          {
            rtctl::mcap::recover(file.path);
            // Reached only when recover returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no failure";
          }
        catch (const std::runtime_error& failure)
          {
            EXPECT_NE(std::string::npos, std::string(failure.what()).find(file.path))
              << failure.what();
            EXPECT_NE(std::string::npos, std::string(failure.what()).find(c.message))
              << failure.what();
          }
      }
  }

} // namespace
