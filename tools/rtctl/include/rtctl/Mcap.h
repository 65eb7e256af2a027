// Recordings in MCAP, the open, indexed and chunked log container of robot
// software: a writer that records data as they arrive, a reader that walks a
// file record by record (a file cut short included), and the recovery of a
// file whose summary was never written.
#ifndef RTCTL_MCAP_H
#define RTCTL_MCAP_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rtctl
{
  namespace mcap
  {

    enum class Compression
    {
      None,
      Zstd
    };

    // The compression's name in the file: "" or "zstd".
    const char* compressionName(Compression compression);

    // A channel with its schema: one per recorded port.
    struct Channel
    {
      std::uint16_t id = 0;
      std::string topic;
      std::string schemaName;
      std::string schemaEncoding;
      std::string schemaData;
      std::string messageEncoding;
      std::map<std::string, std::string> metadata;
    };

    struct Message
    {
      std::uint16_t channelId = 0;
      std::uint32_t sequence = 0;
      std::uint64_t logTime = 0;     // ns since the epoch
      std::uint64_t publishTime = 0; // ns since the epoch
      std::vector<unsigned char> data;
    };

    // Where a chunk is and what it holds, as the summary indexes it.
    struct ChunkIndex
    {
      std::uint64_t messageStartTime = 0;
      std::uint64_t messageEndTime = 0;
      std::uint64_t chunkStartOffset = 0;
      std::uint64_t chunkLength = 0;
      std::map<std::uint16_t, std::uint64_t> messageIndexOffsets;
      std::uint64_t messageIndexLength = 0;
      std::string compression;
      std::uint64_t compressedSize = 0;
      std::uint64_t uncompressedSize = 0;
    };

    // What the summary section states, kept up to date while writing.
    struct Statistics
    {
      std::uint64_t messageCount = 0;
      std::uint64_t messageStartTime = 0;
      std::uint64_t messageEndTime = 0;
      std::map<std::uint16_t, std::uint64_t> channelMessageCounts;
    };

    // The part of a file that a writer has written: its channels, chunks and
    // statistics, and the offset its next record goes to.
    struct WrittenData
    {
      std::vector<Channel> channels;
      std::vector<ChunkIndex> chunks;
      Statistics statistics;
      std::uint64_t endOffset = 0;
    };

    // Writes a file: header, then each channel as it is added, data in chunks
    // of about chunkSize octets (compressed, each followed by its message
    // indexes), and at finish() the data end, the summary (channels, their
    // schemas, statistics, chunk indexes), the summary offsets and the footer.
    // Every failure throws std::runtime_error naming the file.
    class Writer
    {
    public:
      Writer(const std::string& path, Compression compression, std::size_t chunkSize = 4u << 20);
      // Finishes the file if finish() was not called.
      ~Writer();
      Writer(const Writer&) = delete;
      Writer& operator=(const Writer&) = delete;

      // The channel gets the next id, which is returned; it and its schema
      // are written at once, so a file cut short still names them.
      std::uint16_t addChannel(Channel channel);
      void write(std::uint16_t channelId, std::uint64_t logTime, std::uint64_t publishTime,
                 const unsigned char* data, std::size_t size);
      // Writes the open chunk now (a file cut short keeps it).
      void flush();
      void finish();

      const Statistics& statistics() const { return m_written.statistics; }
      // Octets written to the file so far.
      std::uint64_t bytesWritten() const { return m_written.endOffset; }

      // Appends the summary to a file of which only the data section before
      // written.endOffset is kept: the writer of recover().
      static void appendSummary(const std::string& path, const WrittenData& written);

    private:
      Writer(const std::string& path, const WrittenData& written);

      void writeToFile(const std::vector<unsigned char>& bytes);
      void finishFile();

      std::string m_path;
      std::ofstream m_file;
      Compression m_compression = Compression::None;
      std::size_t m_chunkSize = 0;
      WrittenData m_written;
      // The open chunk: its records, each channel's message index entries
      // (log time, offset in the records) and its time range.
      std::vector<unsigned char> m_chunkRecords;
      std::map<std::uint16_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
        m_chunkIndexEntries;
      std::uint64_t m_chunkStartTime = 0;
      std::uint64_t m_chunkEndTime = 0;
      std::map<std::uint16_t, std::uint32_t> m_sequences;
      bool m_finished = false;
    };

    // What a walk through a file found.
    struct FileContents
    {
      std::string profile;
      std::string library;
      std::vector<Channel> channels;
      std::vector<ChunkIndex> chunks;
      Statistics statistics;
      std::uint64_t fileSize = 0;
      std::uint64_t compressedSize = 0;
      std::uint64_t uncompressedSize = 0;
      // Whether the header is whole, and whether the data end, summary and
      // footer are there.
      bool hasHeader = false;
      bool complete = false;
      // Where the records that could be read end: the first damaged or
      // incomplete record of a file cut short starts here.
      std::uint64_t readableEnd = 0;
    };

    // Reads the file record by record, calling onMessage (if given) with each
    // message and its channel in file order. A file cut short is read up to
    // its last complete chunk; one that is not an MCAP file, or whose
    // records cannot be decoded before that point, throws
    // std::runtime_error naming the file and the offset.
    FileContents
    readFile(const std::string& path,
             const std::function<void(const Channel&, const Message&)>& onMessage = {});

    // What recover() kept of a file.
    struct Recovery
    {
      FileContents kept;
      std::uint64_t droppedBytes = 0;
    };

    // Makes a file cut short whole: cuts it after its last complete chunk
    // and writes the data end, summary and footer. A complete file is left
    // as it is.
    Recovery recover(const std::string& path);

  } // namespace mcap
} // namespace rtctl

#endif // RTCTL_MCAP_H
