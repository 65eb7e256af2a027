// Reads a recording with the MCAP project's own library, once through its
// indexes (summary, chunk indexes, message indexes) and once as a stream of
// records with every CRC checked, and prints what it found as one JSON line.
// Exits 1 naming the first thing that does not hold.
//
//   node check.js FILE
"use strict";

const fs = require("fs");
const { McapIndexedReader, McapStreamReader } = require("@mcap/core");
const fzstd = require("fzstd");

const decompressHandlers = {
  zstd: (data, size) => fzstd.decompress(data, new Uint8Array(Number(size))),
};

function fail(message) {
  process.stderr.write(`mcap check: ${message}\n`);
  process.exit(1);
}

function fileReadable(path) {
  const fd = fs.openSync(path, "r");
  const size = BigInt(fs.fstatSync(fd).size);
  return {
    size: async () => size,
    read: async (offset, length) => {
      const buffer = Buffer.alloc(Number(length));
      fs.readSync(fd, buffer, 0, Number(length), Number(offset));
      return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
    },
  };
}

function streamed(path) {
  const reader = new McapStreamReader({ decompressHandlers, validateCrcs: true });
  reader.append(fs.readFileSync(path));
  const records = [];
  for (let record; (record = reader.nextRecord()); ) records.push(record);
  if (!reader.done()) fail("the stream of records ends before the footer");
  return records;
}

async function main() {
  const path = process.argv[2];
  if (!path) fail("usage: node check.js FILE");
  const indexed = await McapIndexedReader.Initialize({ readable: fileReadable(path), decompressHandlers });
  if (!indexed.statistics) fail("the summary has no statistics");
  if (indexed.chunkIndexes.length === 0) fail("the summary indexes no chunk");
  const indexedMessages = [];
  for await (const message of indexed.readMessages({ validateCrcs: true })) indexedMessages.push(message);

  const records = streamed(path);
  const streamedMessages = records.filter((r) => r.type === "Message");
  if (streamedMessages.length !== indexedMessages.length)
    fail(`${streamedMessages.length} messages in the stream, ${indexedMessages.length} through the indexes`);
  const byTime = (a, b) => (a.logTime < b.logTime ? -1 : a.logTime > b.logTime ? 1 : a.channelId - b.channelId || a.sequence - b.sequence);
  const streamSorted = [...streamedMessages].sort(byTime);
  const indexSorted = [...indexedMessages].sort(byTime);
  streamSorted.forEach((m, i) => {
    const o = indexSorted[i];
    if (m.channelId !== o.channelId || m.sequence !== o.sequence || m.logTime !== o.logTime ||
        Buffer.compare(Buffer.from(m.data), Buffer.from(o.data)) !== 0)
      fail(`message ${i} differs between the stream and the indexes`);
  });
  if (BigInt(indexedMessages.length) !== indexed.statistics.messageCount)
    fail(`the statistics count ${indexed.statistics.messageCount} messages, the file holds ${indexedMessages.length}`);

  const channels = [...indexed.channelsById.values()].map((channel) => {
    const schema = indexed.schemasById.get(channel.schemaId);
    const count = indexed.statistics.channelMessageCounts.get(channel.id) ?? 0n;
    return {
      topic: channel.topic,
      messageEncoding: channel.messageEncoding,
      metadata: Object.fromEntries(channel.metadata),
      schemaName: schema ? schema.name : "",
      schemaEncoding: schema ? schema.encoding : "",
      schemaBytes: schema ? schema.data.length : 0,
      messages: Number(count),
    };
  });
  const first = indexSorted[0];
  process.stdout.write(
    JSON.stringify({
      library: indexed.header.library,
      messages: indexedMessages.length,
      chunks: indexed.chunkIndexes.length,
      compression: [...new Set(indexed.chunkIndexes.map((c) => c.compression))],
      channels,
      firstPublishTime: first ? first.publishTime.toString() : "",
      firstLogTime: first ? first.logTime.toString() : "",
      firstDataHex: first ? Buffer.from(first.data).toString("hex").slice(0, 64) : "",
    }) + "\n",
  );
}

main().catch((error) => fail(error && error.message ? error.message : String(error)));
