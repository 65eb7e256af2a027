/*
 * Writes, reads and repairs MCAP recordings. The writer gathers messages in memory, appends them
 * to the file as chunks followed by their message indexes, and ends the file with a summary, a
 * footer and the closing magic. Its running record of channels, chunks, counts and the end offset
 * is what the summary is made from. The reader rebuilds the same record from an existing file, so
 * recovery can cut an unfinished file after its last readable record and have a second writer
 * append a fresh ending. Failures are thrown as std::runtime_error.
 */
#include "rtctl/Mcap.h"

#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rtctl
{
  namespace mcap
  {
    namespace
    {

      // These bytes stand at the start of the file and again after the footer. The reader takes a
      // file as complete only if it finds the second copy.
      const unsigned char magic[] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
      constexpr std::size_t magicSize = sizeof magic;
      // An opcode and a 64-bit length precede every record's content.
      constexpr std::size_t recordPrefix = 9;

      // The records' opcodes.
      namespace op
      {
        constexpr unsigned char header = 0x01;
        constexpr unsigned char footer = 0x02;
        constexpr unsigned char schema = 0x03;
        constexpr unsigned char channel = 0x04;
        constexpr unsigned char message = 0x05;
        constexpr unsigned char chunk = 0x06;
        constexpr unsigned char messageIndex = 0x07;
        constexpr unsigned char chunkIndex = 0x08;
        constexpr unsigned char statistics = 0x0B;
        constexpr unsigned char summaryOffset = 0x0E;
        constexpr unsigned char dataEnd = 0x0F;
      } // namespace op

      // Appends little-endian fields to a byte buffer.
      class Packer
      {
      public:
        // The packer refers to the caller's buffer and does not own it, so the buffer must outlive
        // it. The buffer may already hold bytes; packing appends to them.
        explicit Packer(std::vector<unsigned char>& out) : m_out(out) {}

        void u8(std::uint8_t value) { m_out.push_back(value); }
        void u16(std::uint16_t value) { little(value, 2); }
        void u32(std::uint32_t value) { little(value, 4); }
        void u64(std::uint64_t value) { little(value, 8); }
        void raw(const unsigned char* data, std::size_t size)
        {
          m_out.insert(m_out.end(), data, data + size);
        }
        void string(const std::string& text)
        {
          u32(static_cast<std::uint32_t>(text.size()));
          raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        }
        // Starts a field whose 32-bit (or 64-bit) length prefix is filled in
        // by the matching close.
        std::size_t open32()
        {
          // Reserves the length and returns the offset where the content begins. It is an offset
          // and not a pointer because the vector may move its storage while the content is
          // appended. Since an open field is just such a number, fields can nest, as the index
          // array does inside its record.
          u32(0);
          return m_out.size();
        }
        void close32(std::size_t start) { patch(start - 4, m_out.size() - start, 4); }
        // In an empty buffer this returns 9. If 20 bytes of content follow, closeRecord sees a
        // size of 29 and writes 29 - 9 = 20 into bytes 1 to 8, behind the opcode.
        std::size_t openRecord(unsigned char opcode)
        {
          u8(opcode);
          u64(0);
          return m_out.size();
        }
        void closeRecord(std::size_t start) { patch(start - 8, m_out.size() - start, 8); }

      private:
        // The lowest byte goes first: 0x0102 as a 16-bit field becomes 02 01, whatever the byte
        // order of the host.
        void little(std::uint64_t value, int size)
        {
          for (int i = 0; i < size; ++i)
            m_out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        void patch(std::size_t at, std::uint64_t value, int size)
        {
          for (int i = 0; i < size; ++i)
            m_out[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }

        std::vector<unsigned char>& m_out;
      };

      // Reads little-endian fields of one record; running past its end
      // throws.
      class Cursor
      {
      public:
        // A cursor is only a view, so the bytes must outlive it. Passing one by value gives the
        // callee its own position and leaves the caller's where it was.
        Cursor(const unsigned char* begin, const unsigned char* end) : m_at(begin), m_end(end) {}

        std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
        std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
        std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
        std::uint64_t u64() { return little(8); }
        std::string string()
        {
          const std::uint32_t size = u32();
          const unsigned char* data = take(size);
          return std::string(reinterpret_cast<const char*>(data), size);
        }
        // A length-prefixed part of the record, as a cursor of its own.
        Cursor part32() { return sized(u32()); }
        Cursor part64() { return sized(u64()); }
        // The size is compared with what is left, not added to the pointer first, because a length
        // from a damaged file could carry the pointer far outside the buffer. On failure the
        // position stays unchanged.
        const unsigned char* take(std::uint64_t size)
        {
          if (size > static_cast<std::uint64_t>(m_end - m_at))
            throw std::runtime_error("a field runs past the end of its record");
          const unsigned char* data = m_at;
          m_at += size;
          return data;
        }
        bool atEnd() const { return m_at == m_end; }
        const unsigned char* position() const { return m_at; }
        const unsigned char* end() const { return m_end; }

      private:
        // The outer cursor moves past the whole part at once. Fields left unread inside the part
        // therefore do not disturb what is read after it, and reads inside the part cannot run
        // into the following field.
        Cursor sized(std::uint64_t size)
        {
          const unsigned char* begin = take(size);
          return Cursor(begin, begin + size);
        }
        std::uint64_t little(int size)
        {
          const unsigned char* data = take(static_cast<std::uint64_t>(size));
          std::uint64_t value = 0;
          // Each byte is widened to 64 bits before the shift; as a plain int, a shift by 32 or
          // more would be undefined.
          for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
          return value;
        }

        const unsigned char* m_at;
        const unsigned char* m_end;
      };

      std::uint32_t crcOf(const unsigned char* data, std::size_t size)
      {
        // Called with Z_NULL, crc32 returns its starting value, which is also the result for empty
        // data.
        uLong crc = crc32(0L, Z_NULL, 0);
        while (size > 0)
          {
            // zlib takes the length as a uInt, which can be narrower than size_t. Larger data go
            // in pieces of at most 1 GiB, with the running CRC carried from one piece to the next.
            const uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            crc = crc32(crc, data, piece);
            data += piece;
            size -= piece;
          }
        return static_cast<std::uint32_t>(crc);
      }

      // The schema is numbered with its channel's id, so each channel that has a schema gets one
      // of its own, even when two channels share a type.
      void packSchema(Packer& packer, const Channel& channel)
      {
        const std::size_t record = packer.openRecord(op::schema);
        packer.u16(channel.id);
        packer.string(channel.schemaName);
        packer.string(channel.schemaEncoding);
        packer.string(channel.schemaData);
        packer.closeRecord(record);
      }

      // An empty schema name marks a channel without a schema. No schema record is written for it,
      // and its channel record names schema 0, which readChannel accepts as "none".
      bool hasSchema(const Channel& channel)
      {
        return !channel.schemaName.empty();
      }

      void packChannel(Packer& packer, const Channel& channel)
      {
        const std::size_t record = packer.openRecord(op::channel);
        packer.u16(channel.id);
        packer.u16(hasSchema(channel) ? channel.id : 0);
        packer.string(channel.topic);
        packer.string(channel.messageEncoding);
        // The prefix counts bytes, not entries, so it can be filled in only after the entries have
        // been packed.
        const std::size_t metadata = packer.open32();
        for (const auto& entry : channel.metadata)
          {
            packer.string(entry.first);
            packer.string(entry.second);
          }
        packer.close32(metadata);
        packer.closeRecord(record);
      }

      // A map from channel ids to counts or offsets.
      void packChannelMap(Packer& packer, const std::map<std::uint16_t, std::uint64_t>& map)
      {
        // The length is again in bytes: two entries take 2 * (2 + 8) = 20.
        const std::size_t start = packer.open32();
        for (const auto& entry : map)
          {
            packer.u16(entry.first);
            packer.u64(entry.second);
          }
        packer.close32(start);
      }

      void packStatistics(Packer& packer, const WrittenData& written)
      {
        const Statistics& statistics = written.statistics;
        const std::size_t record = packer.openRecord(op::statistics);
        packer.u64(statistics.messageCount);
        // Counts the schema records that are actually written, which can be fewer than the
        // channels. It must use the same test as addChannel and finishFile.
        packer.u16(static_cast<std::uint16_t>(
          std::count_if(written.channels.begin(), written.channels.end(), hasSchema)));
        packer.u32(static_cast<std::uint32_t>(written.channels.size()));
        packer.u32(0); // attachments
        packer.u32(0); // metadata
        packer.u32(static_cast<std::uint32_t>(written.chunks.size()));
        packer.u64(statistics.messageStartTime);
        packer.u64(statistics.messageEndTime);
        packChannelMap(packer, statistics.channelMessageCounts);
        packer.closeRecord(record);
      }

      void packChunkIndex(Packer& packer, const ChunkIndex& chunk)
      {
        const std::size_t record = packer.openRecord(op::chunkIndex);
        packer.u64(chunk.messageStartTime);
        packer.u64(chunk.messageEndTime);
        packer.u64(chunk.chunkStartOffset);
        packer.u64(chunk.chunkLength);
        packChannelMap(packer, chunk.messageIndexOffsets);
        packer.u64(chunk.messageIndexLength);
        packer.string(chunk.compression);
        packer.u64(chunk.compressedSize);
        packer.u64(chunk.uncompressedSize);
        packer.closeRecord(record);
      }

      // Used by both the writer and the reader, so a recovered file gets its statistics by the
      // same rule as a newly written one. The first message sets the start time whatever stood
      // there before. Later messages can move it back: times 50 and then 30 give a start of 30.
      void countMessage(Statistics& statistics, std::uint16_t channelId, std::uint64_t logTime)
      {
        if (statistics.messageCount == 0 || logTime < statistics.messageStartTime)
          statistics.messageStartTime = logTime;
        statistics.messageEndTime = std::max(statistics.messageEndTime, logTime);
        ++statistics.messageCount;
        ++statistics.channelMessageCounts[channelId];
      }

      std::vector<unsigned char> compressed(Compression compression,
                                            const std::vector<unsigned char>& records)
      {
        if (compression == Compression::None)
          return records;
        // ZSTD_compressBound gives the worst case, so the buffer is large enough even for data
        // that do not shrink. It is cut to the real size afterwards.
        std::vector<unsigned char> out(ZSTD_compressBound(records.size()));
        // Level 1: the recorder must keep up with the data, and image data
        // gain little from stronger levels.
        const std::size_t size =
          ZSTD_compress(out.data(), out.size(), records.data(), records.size(), 1);
        if (ZSTD_isError(size))
          throw std::runtime_error(std::string("zstd compression failed: ") +
                                   ZSTD_getErrorName(size));
        out.resize(size);
        return out;
      }

      std::vector<unsigned char> decompressed(const std::string& compression,
                                              const unsigned char* data, std::size_t size,
                                              std::uint64_t uncompressedSize)
      {
        // With no compression named, the bytes are the records themselves, so the stored and the
        // stated size must agree.
        if (compression.empty())
          {
            if (size != uncompressedSize)
              throw std::runtime_error("an uncompressed chunk's size does not match its records");
            return std::vector<unsigned char>(data, data + size);
          }
        if (compression != "zstd")
          throw std::runtime_error("chunk compression '" + compression +
                                   "' is not supported (zstd or none)");
        std::vector<unsigned char> out(uncompressedSize);
        const std::size_t made = ZSTD_decompress(out.data(), out.size(), data, size);
        // Decompression reports an error if the data need more room than the stated size; the
        // comparison catches data that come out shorter.
        if (ZSTD_isError(made) || made != uncompressedSize)
          throw std::runtime_error("a zstd chunk does not decompress to its stated size");
        return out;
      }

      std::string fileFailure(const std::string& path, const std::string& what)
      {
        return path + ": " + what;
      }

    } // namespace

    const char* compressionName(Compression compression)
    {
      return compression == Compression::Zstd ? "zstd" : "";
    }

    // Creates the file or empties an existing one, then writes the magic and the header record at
    // once. Recovery needs that header, so it is on file before any channel or message. It goes
    // through writeToFile so that endOffset counts these bytes too.
    Writer::Writer(const std::string& path, Compression compression, std::size_t chunkSize)
      : m_path(path), m_compression(compression), m_chunkSize(chunkSize)
    {
      m_file.open(path, std::ios::binary | std::ios::trunc | std::ios::out);
      if (!m_file)
        throw std::runtime_error(
          fileFailure(path, std::string("cannot be written: ") + std::strerror(errno)));
      std::vector<unsigned char> start(magic, magic + magicSize);
      Packer packer(start);
      const std::size_t record = packer.openRecord(op::header);
      packer.string(""); // no profile of another framework: the data are CORBA CDR
      packer.string("rtctl");
      packer.closeRecord(record);
      writeToFile(start);
    }

    // Reopens an existing file to continue it. Opening for both reading and writing keeps the
    // contents, whereas writing alone would empty the file. The given endOffset must be the
    // position right after the last record to keep, since writing starts there and the summary's
    // offsets are computed from it.
    Writer::Writer(const std::string& path, const WrittenData& written)
      : m_path(path), m_written(written)
    {
      m_file.open(path, std::ios::binary | std::ios::in | std::ios::out);
      if (!m_file)
        throw std::runtime_error(
          fileFailure(path, std::string("cannot be written: ") + std::strerror(errno)));
      m_file.seekp(static_cast<std::streamoff>(written.endOffset));
    }

    Writer::~Writer()
    {
      try
        {
          // If the owner has already called finish(), this returns at once, even when that call
          // threw. An exception leaving a destructor would end the program, hence the catch.
          finish();
        }
      catch (const std::exception&)
        {
          // A destructor cannot report it; finish() called by the owner does.
        }
    }

    std::uint16_t Writer::addChannel(Channel channel)
    {
      // Ids count up from 1, so 0 stays free to mean "no schema". Any id set by the caller is
      // overwritten.
      channel.id = static_cast<std::uint16_t>(m_written.channels.size() + 1);
      std::vector<unsigned char> records;
      Packer packer(records);
      if (hasSchema(channel))
        packSchema(packer, channel);
      packChannel(packer, channel);
      // The definition goes straight to the file, not into the pending chunk. As a message can use
      // the id only after this returns, and its chunk is written later still, a reader meets the
      // channel before its messages.
      writeToFile(records);
      m_written.channels.push_back(std::move(channel));
      return m_written.channels.back().id;
    }

    // Appends one message to the chunk in memory; the file changes only if this fills the chunk.
    // The payload is copied, so the caller may reuse its buffer afterwards. The id must come from
    // addChannel, because the reader rejects a message whose channel it has not met. Log times
    // need not rise from call to call.
    void Writer::write(std::uint16_t channelId, std::uint64_t logTime, std::uint64_t publishTime,
                       const unsigned char* data, std::size_t size)
    {
      // An empty buffer means a new chunk, so its time range restarts here. Otherwise the range of
      // the previous chunk would widen this one.
      if (m_chunkRecords.empty())
        {
          m_chunkStartTime = logTime;
          m_chunkEndTime = logTime;
        }
      m_chunkStartTime = std::min(m_chunkStartTime, logTime);
      m_chunkEndTime = std::max(m_chunkEndTime, logTime);
      // The offset is relative to the uncompressed chunk and has to be taken before the record is
      // appended. A first message with 30 bytes of data takes 9 + 2 + 4 + 8 + 8 + 30 = 61 bytes,
      // so the second entry gets offset 61.
      m_chunkIndexEntries[channelId].emplace_back(logTime, m_chunkRecords.size());

      Packer packer(m_chunkRecords);
      const std::size_t record = packer.openRecord(op::message);
      packer.u16(channelId);
      packer.u32(m_sequences[channelId]++);
      packer.u64(logTime);
      packer.u64(publishTime);
      packer.raw(data, size);
      packer.closeRecord(record);
      countMessage(m_written.statistics, channelId, logTime);
      // Tested after appending, so a message is never split and a chunk may exceed the limit: with
      // a limit of 100 and records of 61 bytes, the flush comes at 122.
      if (m_chunkRecords.size() >= m_chunkSize)
        flush();
    }

    // Turns the buffered messages into one chunk record followed by one message index record per
    // channel. All of it is built in a single buffer and written in one go, so endOffset still
    // marks the start of the chunk while the absolute offsets are worked out.
    void Writer::flush()
    {
      if (m_chunkRecords.empty())
        return;
      const std::vector<unsigned char> body = compressed(m_compression, m_chunkRecords);
      std::vector<unsigned char> out;
      out.reserve(body.size() + 128);
      Packer packer(out);
      const std::size_t record = packer.openRecord(op::chunk);
      packer.u64(m_chunkStartTime);
      packer.u64(m_chunkEndTime);
      packer.u64(m_chunkRecords.size());
      // The CRC covers the records before compression; the reader checks it after decompressing.
      packer.u32(crcOf(m_chunkRecords.data(), m_chunkRecords.size()));
      packer.string(compressionName(m_compression));
      packer.u64(body.size());
      packer.raw(body.data(), body.size());
      packer.closeRecord(record);

      ChunkIndex index;
      index.messageStartTime = m_chunkStartTime;
      index.messageEndTime = m_chunkEndTime;
      index.chunkStartOffset = m_written.endOffset;
      // Taken before the message indexes join the same buffer, so it covers the chunk record
      // alone.
      index.chunkLength = out.size();
      index.compression = compressionName(m_compression);
      index.compressedSize = body.size();
      index.uncompressedSize = m_chunkRecords.size();
      for (const auto& entries : m_chunkIndexEntries)
        {
          // With endOffset at 1000 and a chunk record of 400 bytes, the first index lies at 1400.
          // If it holds one entry it takes 9 + 2 + 4 + 16 = 31 bytes, and the next one lies at
          // 1431.
          index.messageIndexOffsets[entries.first] = m_written.endOffset + out.size();
          const std::size_t indexRecord = packer.openRecord(op::messageIndex);
          packer.u16(entries.first);
          const std::size_t array = packer.open32();
          for (const auto& entry : entries.second)
            {
              packer.u64(entry.first);
              packer.u64(entry.second);
            }
          packer.close32(array);
          packer.closeRecord(indexRecord);
        }
      index.messageIndexLength = out.size() - index.chunkLength;
      writeToFile(out);
      m_written.chunks.push_back(std::move(index));
      // Clearing both together keeps the index offsets in step with the buffer; the next message
      // starts again at offset 0.
      m_chunkRecords.clear();
      m_chunkIndexEntries.clear();
    }

    void Writer::finish()
    {
      if (m_finished)
        return;
      // Set before the work, so that after a failure the destructor does not try again and append
      // a second ending.
      m_finished = true;
      finishFile();
    }

    void Writer::finishFile()
    {
      // Must come first: it adds the last chunk to the list that the summary is made from and
      // moves endOffset, which is read further down as the base.
      flush();
      std::vector<unsigned char> out;
      Packer packer(out);
      const std::size_t dataEnd = packer.openRecord(op::dataEnd);
      packer.u32(0); // the data section's CRC is not kept
      packer.closeRecord(dataEnd);

      const std::size_t summaryStart = out.size();
      struct Group
      {
        unsigned char opcode;
        std::size_t start;
        std::size_t end;
      };
      std::vector<Group> groups;
      // Runs one packing step and notes the byte range it filled. A step that packs nothing, such
      // as schemas when no channel has one, leaves no group and so gets no summary offset record.
      // Each step must pack records of a single opcode, as the range is announced under that
      // opcode.
      const auto group = [&](unsigned char opcode, const std::function<void()>& pack) {
        const std::size_t start = out.size();
        pack();
        if (out.size() > start)
          groups.push_back({opcode, start, out.size()});
      };
      group(op::schema, [&] {
        for (const Channel& channel : m_written.channels)
          if (hasSchema(channel))
            packSchema(packer, channel);
      });
      group(op::channel, [&] {
        for (const Channel& channel : m_written.channels)
          packChannel(packer, channel);
      });
      group(op::statistics, [&] { packStatistics(packer, m_written); });
      group(op::chunkIndex, [&] {
        for (const ChunkIndex& chunk : m_written.chunks)
          packChunkIndex(packer, chunk);
      });

      // The position in the file where the first byte of this buffer will land. Offsets within the
      // buffer become file offsets by adding it: with a base of 5000, the 13 bytes of the data end
      // record put the summary at 5013.
      const std::uint64_t base = m_written.endOffset;
      const std::size_t summaryOffsetStart = out.size();
      for (const Group& entry : groups)
        {
          const std::size_t record = packer.openRecord(op::summaryOffset);
          packer.u8(entry.opcode);
          packer.u64(base + entry.start);
          packer.u64(entry.end - entry.start);
          packer.closeRecord(record);
        }
      // The footer's length is written before its fields: the summary's CRC
      // covers it.
      packer.u8(op::footer);
      // Two 64-bit offsets and the 32-bit CRC make 20 bytes. closeRecord cannot be used here, as
      // it would fill in the length only after the CRC had been computed over it.
      packer.u64(8 + 8 + 4);
      packer.u64(base + summaryStart);
      packer.u64(base + summaryOffsetStart);
      // The range runs from the start of the summary through the footer's two offsets. It is
      // measured before u32 appends, so the CRC does not cover itself.
      packer.u32(crcOf(out.data() + summaryStart, out.size() - summaryStart));
      packer.raw(magic, magicSize);
      writeToFile(out);
      m_file.flush();
      if (!m_file)
        throw std::runtime_error(fileFailure(m_path, "could not be completed"));
    }

    // Every write to the file goes through here, which keeps endOffset equal to the position of
    // the next byte. It moves only after the write and flush have succeeded. Flushing each time
    // hands the bytes to the system, so a process that dies later loses no more than the chunk it
    // still held in memory.
    void Writer::writeToFile(const std::vector<unsigned char>& bytes)
    {
      m_file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
      m_file.flush();
      if (!m_file)
        throw std::runtime_error(
          fileFailure(m_path, std::string("write failed: ") + std::strerror(errno)));
      m_written.endOffset += bytes.size();
    }

    void Writer::appendSummary(const std::string& path, const WrittenData& written)
    {
      Writer writer(path, written);
      // Called explicitly so that a failure reaches the caller; the destructor would swallow it.
      // No messages are pending in this writer, so only the ending is written.
      writer.finish();
    }

    namespace
    {

      // A Channel serves here as a holder for the id and the three schema fields; the rest stays
      // at its defaults. A later schema with the same id replaces the earlier one.
      Channel readSchemaInto(Cursor cursor, std::map<std::uint16_t, Channel>& schemas)
      {
        Channel schema;
        schema.id = cursor.u16();
        schema.schemaName = cursor.string();
        schema.schemaEncoding = cursor.string();
        schema.schemaData = cursor.string();
        schemas[schema.id] = schema;
        return schema;
      }

      Channel readChannel(Cursor cursor, const std::map<std::uint16_t, Channel>& schemas)
      {
        Channel channel;
        channel.id = cursor.u16();
        const std::uint16_t schemaId = cursor.u16();
        channel.topic = cursor.string();
        channel.messageEncoding = cursor.string();
        // The map becomes a cursor of its own, so the loop stops exactly at its end and an entry
        // that runs over it throws.
        Cursor metadata = cursor.part32();
        while (!metadata.atEnd())
          {
            // The key needs a statement of its own: it comes first in the file, and a single
            // expression reading both could evaluate the value first. If a key occurs twice, the
            // later value stays.
            std::string key = metadata.string();
            channel.metadata[key] = metadata.string();
          }
        const auto schema = schemas.find(schemaId);
        // Schema 0 means the channel has none. Any other id must already have been read, or the
        // channel could not be given its type.
        if (schemaId != 0 && schema == schemas.end())
          throw std::runtime_error("channel " + std::to_string(channel.id) + " names schema " +
                                   std::to_string(schemaId) + ", which comes nowhere before it");
        if (schema != schemas.end())
          {
            channel.schemaName = schema->second.schemaName;
            channel.schemaEncoding = schema->second.schemaEncoding;
            channel.schemaData = schema->second.schemaData;
          }
        return channel;
      }

      // Walks a file's records, keeping what readFile reports.
      class FileWalk
      {
      public:
        // The results gather in the object, so it serves for one walk. The callback may be empty;
        // messages are then checked and counted, but their payloads are not copied.
        FileWalk(const std::string& path,
                 const std::function<void(const Channel&, const Message&)>& onMessage)
          : m_path(path), m_onMessage(onMessage)
        {
        }

        // Reads records until the footer, a record cut short, or too few bytes for another prefix.
        // Damage at the very end of the file ends the walk quietly and leaves complete unset,
        // while an unreadable record with more data behind it throws. readableEnd marks the end of
        // the last good record of the data section.
        FileContents walk()
        {
          std::ifstream file(m_path, std::ios::binary);
          if (!file)
            throw std::runtime_error(
              fileFailure(m_path, std::string("cannot be read: ") + std::strerror(errno)));
          file.seekg(0, std::ios::end);
          m_contents.fileSize = static_cast<std::uint64_t>(file.tellg());
          file.seekg(0);
          unsigned char start[magicSize] = {};
          file.read(reinterpret_cast<char*>(start), magicSize);
          if (!file || std::memcmp(start, magic, magicSize) != 0)
            throw std::runtime_error(
              fileFailure(m_path, "is not an MCAP file (no MCAP magic at its start)"));
          std::uint64_t offset = magicSize;
          m_contents.readableEnd = offset;
          bool inData = true;
          std::vector<unsigned char> content;
          // The offset never passes the file size, because each length is checked against the
          // remaining bytes before it is added. The unsigned subtraction therefore cannot wrap.
          while (m_contents.fileSize - offset >= recordPrefix)
            {
              unsigned char prefix[recordPrefix];
              file.read(reinterpret_cast<char*>(prefix), recordPrefix);
              Cursor head(prefix, prefix + recordPrefix);
              const std::uint8_t opcode = head.u8();
              const std::uint64_t length = head.u64();
              // With 100 bytes in the file and the record at 80, at most 100 - 80 - 9 = 11 bytes
              // of content can follow. Checking before the resize also keeps a damaged length from
              // asking for more memory than the file has bytes.
              if (length > m_contents.fileSize - offset - recordPrefix)
                break; // cut short inside this record
              content.resize(length);
              file.read(reinterpret_cast<char*>(content.data()),
                        static_cast<std::streamsize>(length));
              if (!file)
                throw std::runtime_error(
                  fileFailure(m_path, "read failed at offset " + std::to_string(offset)));
              const std::uint64_t recordStart = offset;
              offset += recordPrefix + length;
              if (opcode == op::footer)
                {
                  unsigned char tail[magicSize] = {};
                  file.read(reinterpret_cast<char*>(tail), magicSize);
                  // A footer alone does not make a file complete; the closing magic has to follow
                  // it. If the read fails, the flag stays false.
                  m_contents.complete = file && std::memcmp(tail, magic, magicSize) == 0;
                  break;
                }
              // The records from here on repeat schemas and channels and are skipped, so nothing
              // is counted twice. readableEnd also stays in front of the data end record, which
              // lets recovery cut off a half-written ending and write a new one.
              if (opcode == op::dataEnd)
                inData = false;
              if (!inData)
                continue;
              try
                {
                  record(opcode, Cursor(content.data(), content.data() + length), recordStart,
                         recordPrefix + length);
                }
              catch (const std::runtime_error& failure)
                {
                  if (offset == m_contents.fileSize)
                    break; // the last record of a file cut short
                  throw std::runtime_error(
                    fileFailure(m_path, "record at offset " + std::to_string(recordStart) +
                                          " cannot be read: " + failure.what()));
                }
              // Reached only after the record was read in full, so recovery never keeps one that
              // failed.
              m_contents.readableEnd = offset;
            }
          // The map yields the channels in order of id, each with its latest definition.
          for (const auto& channel : m_channels)
            m_contents.channels.push_back(channel.second);
          return m_contents;
        }

      private:
        // start is the record's offset in the file, and size includes the 9 bytes of opcode and
        // length, so they match the offsets and lengths that Writer::flush notes.
        void record(std::uint8_t opcode, Cursor cursor, std::uint64_t start, std::uint64_t size)
        {
          switch (opcode)
            {
            case op::header:
              m_contents.profile = cursor.string();
              m_contents.library = cursor.string();
              m_contents.hasHeader = true;
              break;
            case op::schema:
              readSchemaInto(cursor, m_schemas);
              break;
            case op::channel:
              {
                Channel channel = readChannel(cursor, m_schemas);
                m_channels[channel.id] = channel;
                break;
              }
            case op::message:
              message(cursor);
              break;
            case op::chunk:
              chunk(cursor, start, size);
              break;
            case op::messageIndex:
              // An index record is credited to the chunk read last, because the writer puts the
              // indexes right behind their chunk. This restores the offsets and total length that
              // a new summary needs. With no chunk before it, the record is ignored.
              if (!m_contents.chunks.empty())
                {
                  ChunkIndex& last = m_contents.chunks.back();
                  last.messageIndexOffsets[cursor.u16()] = start;
                  last.messageIndexLength += size;
                }
              break;
            default:
              break; // attachments, metadata and other records are not ours to read
            }
        }

        void message(Cursor cursor) { deliver(parseMessage(cursor)); }

        Message parseMessage(Cursor cursor) const
        {
          Message message;
          message.channelId = cursor.u16();
          message.sequence = cursor.u32();
          message.logTime = cursor.u64();
          message.publishTime = cursor.u64();
          // Checked while parsing, so the lookup in deliver always finds the channel.
          if (m_channels.count(message.channelId) == 0)
            throw std::runtime_error("a message of channel " + std::to_string(message.channelId) +
                                     ", which comes nowhere before it");
          // The payload has no length of its own: it is whatever remains of the record after the
          // fixed fields.
          if (m_onMessage)
            message.data.assign(cursor.position(), cursor.end());
          return message;
        }

        void deliver(const Message& message)
        {
          countMessage(m_contents.statistics, message.channelId, message.logTime);
          if (m_onMessage)
            m_onMessage(m_channels.at(message.channelId), message);
        }

        void chunk(Cursor cursor, std::uint64_t start, std::uint64_t size)
        {
          ChunkIndex index;
          index.messageStartTime = cursor.u64();
          index.messageEndTime = cursor.u64();
          index.uncompressedSize = cursor.u64();
          const std::uint32_t crc = cursor.u32();
          index.compression = cursor.string();
          Cursor body = cursor.part64();
          index.compressedSize = static_cast<std::uint64_t>(body.end() - body.position());
          index.chunkStartOffset = start;
          index.chunkLength = size;
          const std::vector<unsigned char> records = decompressed(
            index.compression, body.position(), index.compressedSize, index.uncompressedSize);
          // A stored CRC of 0 means that none was given, so there is nothing to compare.
          if (crc != 0 && crc != crcOf(records.data(), records.size()))
            throw std::runtime_error("a chunk's records do not match their CRC");
          // The whole chunk is read before any of its messages counts, so a
          // damaged chunk adds nothing.
          std::vector<Message> messages;
          Cursor inner(records.data(), records.data() + records.size());
          while (!inner.atEnd())
            {
              const std::uint8_t opcode = inner.u8();
              // Moves past the whole record, so opcodes not handled below are skipped without
              // further work. The cursors point into the decompressed records, which live until
              // this method returns.
              Cursor content = inner.part64();
              if (opcode == op::schema)
                readSchemaInto(content, m_schemas);
              else if (opcode == op::channel)
                {
                  // Stored at once, because messages later in the same chunk may already belong to
                  // this channel.
                  Channel channel = readChannel(content, m_schemas);
                  m_channels[channel.id] = channel;
                }
              else if (opcode == op::message)
                messages.push_back(parseMessage(content));
            }
          for (const Message& message : messages)
            deliver(message);
          m_contents.compressedSize += index.compressedSize;
          m_contents.uncompressedSize += index.uncompressedSize;
          // Added only after everything above has succeeded, so a chunk that could not be read
          // does not reach the rebuilt summary.
          m_contents.chunks.push_back(index);
        }

        std::string m_path;
        std::function<void(const Channel&, const Message&)> m_onMessage;
        FileContents m_contents;
        std::map<std::uint16_t, Channel> m_schemas;
        std::map<std::uint16_t, Channel> m_channels;
      };

    } // namespace

    FileContents readFile(const std::string& path,
                          const std::function<void(const Channel&, const Message&)>& onMessage)
    {
      return FileWalk(path, onMessage).walk();
    }

    // Repairs a file that lacks its proper ending, in place; a complete file is returned
    // untouched. The result describes the file as it was found, so complete stays false and
    // fileSize keeps the old size even after a successful repair.
    Recovery recover(const std::string& path)
    {
      Recovery recovery;
      recovery.kept = readFile(path);
      if (recovery.kept.complete)
        return recovery;
      // Without a readable header there is no valid start to append a summary to, so the file is
      // left as it is.
      if (!recovery.kept.hasHeader)
        throw std::runtime_error(
          fileFailure(path, "ends inside its header: there is nothing to recover"));
      // A file of 10000 bytes whose last good record ends at 9200 loses 800 bytes, and the new
      // ending starts at 9200.
      recovery.droppedBytes = recovery.kept.fileSize - recovery.kept.readableEnd;
      // The cut has to come before the summary is appended. A new ending shorter than the old
      // remains would otherwise leave stray bytes behind the closing magic.
      if (::truncate(path.c_str(), static_cast<off_t>(recovery.kept.readableEnd)) != 0)
        throw std::runtime_error(
          fileFailure(path, std::string("cannot be cut: ") + std::strerror(errno)));
      // Hands the writer the state it would have had after its last complete write, so the summary
      // also covers the chunks written before the interruption.
      WrittenData written;
      written.channels = recovery.kept.channels;
      written.chunks = recovery.kept.chunks;
      written.statistics = recovery.kept.statistics;
      written.endOffset = recovery.kept.readableEnd;
      Writer::appendSummary(path, written);
      return recovery;
    }

  } // namespace mcap
} // namespace rtctl
