// Assembly of QueryRequest records from a TCP stream cut at arbitrary places,
// and the reply built for each one (the query is a stand-in that returns the
// request's own bytes, Count times, so large and compressed replies occur).
// Every request must come out exactly as sent, and every reply header must
// announce sizes that match what it carries.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/service/share/share_query.h"
#include "OstrevinService/service/share/tcp_packets.h"

namespace {

int32_t Echo(void*, const QueryRequest* r, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  if (r->QueryType == 99) throw std::bad_alloc();
  // At most 2 MiB, so some replies cross the compression threshold.
  size_t copies = r->Count > 0 ? static_cast<size_t>(r->Count) % 1800 : 0;
  const char* p = reinterpret_cast<const char*>(r);
  for (size_t i = 0; i < copies; ++i) bytes.insert(bytes.end(), p, p + sizeof *r);
  *records = static_cast<int32_t>(copies);
  return static_cast<int32_t>(bytes.size());
}

void CheckReply(const QueryRequest& r) {
  ostrevin::TcpReply reply;
  ostrevin::LogBatch log;
  ostrevin::BuildTcpReply({&Echo, nullptr}, r, &reply, &log);
  const PacketHeader& h = reply.header;
  if (h.sequence != r.Sequence || h.type != r.QueryType || h.replyMark != 1) std::abort();
  if (h.status != 0) {
    if (h.payloadLength != 0 || h.recordCount != 0 || h.compressed) std::abort();
    return;
  }
  if (h.rawSize != static_cast<int32_t>(reply.raw.size())) std::abort();
  if (!h.compressed) {
    if (h.payloadLength != h.rawSize || h.compressedSize != 0) std::abort();
    return;
  }
  if (h.compressedSize != h.payloadLength || h.payloadLength >= h.rawSize) std::abort();
  std::vector<char> back(static_cast<size_t>(h.rawSize));
  size_t n = ZSTD_decompress(back.data(), back.size(), reply.payload(), reply.payloadSize());
  if (n != back.size() || std::memcmp(back.data(), reply.raw.data(), n) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the piece length; the rest is the stream.
  size_t piece = 1 + data[0] % 700;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  ostrevin::RequestAssembler assembler;
  QueryRequest out;
  size_t emitted = 0;
  for (size_t at = 0; at < length;) {
    size_t n = length - at < piece ? length - at : piece;
    size_t used = 0;
    while (used < n) {
      bool whole = false;
      used += assembler.Feed(stream + at + used, n - used, &out, &whole);
      if (!whole) continue;
      if (std::memcmp(&out, stream + emitted * sizeof out, sizeof out) != 0) std::abort();
      ++emitted;
      CheckReply(out);
    }
    at += n;
  }
  if (emitted != length / sizeof(QueryRequest) || assembler.pending() != length % sizeof(QueryRequest))
    std::abort();
  return 0;
}
