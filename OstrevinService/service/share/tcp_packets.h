// Packets of the TCP sharing protocol: assembling the QueryRequest records a
// client sends, and building the server's packets (handshake, disconnect
// acknowledgement, broadcast, query reply with zstd above 1 MiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ostrevin/packet_header.h"
#include "ostrevin/query_records.h"

namespace ostrevin {

class LogBatch;
struct ShareQueryRunner;

// Results above this many bytes are compressed (exactly 1 MiB is not).
constexpr size_t kCompressThreshold = 1048576;
constexpr int kZstdLevel = 3;

// Joins received bytes into whole requests, however the stream was cut.
class RequestAssembler {
 public:
  // Takes up to size bytes. When a request became whole, copies it to *out,
  // returns the bytes taken and sets *complete; otherwise takes everything.
  size_t Feed(const char* data, size_t size, QueryRequest* out, bool* complete);
  // Bytes of a request that is not whole yet.
  size_t pending() const { return filled_; }

 private:
  char buffer_[sizeof(QueryRequest)];
  size_t filled_ = 0;
};

// A header-only packet (handshake, disconnect, broadcast): the type and its
// GBK text (cut to 255 bytes, never inside a character), all else zero.
PacketHeader MakeNoticePacket(int32_t type, const char* gbkText);
PacketHeader MakeHandshakePacket();
PacketHeader MakeDisconnectPacket();

// One query reply: the header and the payload it announces. A client's
// replies reuse one TcpReply, so a run of large answers costs no fresh
// pages each; Shrink gives large buffers back once the client goes quiet.
struct TcpReply {
  PacketHeader header{};
  std::vector<char> raw;              // the query result
  std::unique_ptr<char[]> packed;     // the zstd frame when compressed
  size_t packedCapacity = 0;
  const char* payload() const { return header.compressed ? packed.get() : raw.data(); }
  size_t payloadSize() const { return static_cast<size_t>(header.payloadLength); }
  // Frees the buffers above 1 MiB (contents are gone afterwards).
  void Shrink();
};

// Runs the request through runner and builds its reply:
// status 0 with the records, -1 without data, -2 when the query failed or
// its result does not fit the header's 32-bit sizes. Lines go to log.
void BuildTcpReply(const ShareQueryRunner& runner, const QueryRequest& request, TcpReply* reply,
                   LogBatch* log);

}  // namespace ostrevin
