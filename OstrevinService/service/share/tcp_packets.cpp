/*
 * Turns a client's byte stream into QueryRequest records and query results into reply packets.
 * RequestAssembler cuts the stream at the record size; BuildTcpReply runs one request and fills
 * the header, and Compress replaces the payload when that makes it smaller. The header fields
 * compressed and payloadLength decide what TcpReply::payload and payloadSize hand to the sender,
 * so they must match the buffers. A TcpReply can be reused between requests, and large buffers
 * stay with it until Shrink or a failed query frees them.
 */
#include "OstrevinService/service/share/tcp_packets.h"

#include <zstd.h>

#include <cstring>
#include <exception>
#include <new>

#include "OstrevinService/service/query/release_pages.h"
#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/service/share/share_query.h"
#include "common/codepage.h"

namespace ostrevin {

size_t RequestAssembler::Feed(const char* data, size_t size, QueryRequest* out, bool* complete) {
  *complete = false;
  // filled_ is below the record size on entry, so take is at least 1 when size is. With 10 bytes
  // held, a read of exactly one record's size completes the record and leaves its last 10 bytes
  // for the next call.
  size_t take = sizeof(QueryRequest) - filled_;
  if (take > size) take = size;
  std::memcpy(buffer_ + filled_, data, take);
  filled_ += take;
  if (filled_ == sizeof(QueryRequest)) {
    std::memcpy(out, buffer_, sizeof(QueryRequest));
    filled_ = 0;
    *complete = true;
  }
  return take;
}

PacketHeader MakeNoticePacket(int32_t type, const char* gbkText) {
  PacketHeader p;
  std::memset(&p, 0, sizeof p);
  p.type = type;
  if (gbkText) {
    // At most sizeof p.text - 1 bytes, so the zeroed last byte stays as terminator.
    size_t n = GbkPrefixLength(gbkText, sizeof p.text - 1);
    std::memcpy(p.text, gbkText, n);
  }
  return p;
}

PacketHeader MakeHandshakePacket() {
  return MakeNoticePacket(kPacketHandshake,
                          GbkLiteral("连接成功，当前为全网络访问模式，支持局域网/公网客户端"));
}

PacketHeader MakeDisconnectPacket() {
  return MakeNoticePacket(kPacketDisconnect, GbkLiteral("服务端确认客户端断开连接"));
}

namespace {

void SetStatus(PacketHeader* h, int32_t status, const char* utf8Text) {
  h->status = status;
  std::memset(h->text, 0, sizeof h->text);
  const char* gbk = GbkLiteral(utf8Text);
  std::memcpy(h->text, gbk, GbkPrefixLength(gbk, sizeof h->text - 1));
}

struct CctxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// One compression context per thread, reused: a client thread answers many
// replies, and setting a context up anew costs a share of every reply.
ZSTD_CCtx* ThreadCctx() {
  // Null if creation failed; Compress then falls back to the raw bytes.
  thread_local std::unique_ptr<ZSTD_CCtx, CctxFree> cctx(ZSTD_createCCtx());
  return cctx.get();
}

// Compresses raw into reply->packed; false (with its log line) when the raw
// bytes should go out as they are.
bool Compress(TcpReply* reply, LogBatch* log) {
  size_t bound = ZSTD_compressBound(reply->raw.size());
  if (reply->packedCapacity < bound) {
    // The old buffer goes first so the two never exist together, and the capacity is 0 until the
    // new one is there.
    reply->packed.reset();
    reply->packedCapacity = 0;
    reply->packed.reset(new (std::nothrow) char[bound]);
    if (reply->packed) reply->packedCapacity = bound;
  }
  char* packed = reply->packed.get();
  ZSTD_CCtx* cctx = ThreadCctx();
  size_t size = packed && cctx ? ZSTD_compressCCtx(cctx, packed, bound, reply->raw.data(),
                                                   reply->raw.size(), kZstdLevel)
                               : static_cast<size_t>(-1);
  if (!packed || !cctx || ZSTD_isError(size)) {
    log->Add("QVAPI警告：ZSTD压缩异常，返回原始未压缩数据");
    return false;
  }
  // The header's size fields are untouched up to here, so a fallback needs no undoing.
  if (size >= reply->raw.size()) {
    log->Add("QVAPI调试：压缩后体积更大，降级返回原始数据");
    return false;
  }
  reply->header.compressed = 1;
  reply->header.compressedSize = static_cast<int32_t>(size);
  reply->header.payloadLength = static_cast<int32_t>(size);
  return true;
}

}  // namespace

void TcpReply::Shrink() {
  if (raw.capacity() > kReleasePagesMin) {
    ReleasePages(raw.data(), raw.capacity());
    std::vector<char>().swap(raw);
  }
  if (packedCapacity > kReleasePagesMin) {
    ReleasePages(packed.get(), packedCapacity);
    packed.reset();
    packedCapacity = 0;
  }
}

void BuildTcpReply(const ShareQueryRunner& runner, const QueryRequest& request, TcpReply* reply,
                   LogBatch* log) {
  PacketHeader& h = reply->header;
  // The reply is reused: compressed and the lengths of the last answer must not survive.
  std::memset(&h, 0, sizeof h);
  h.time = request.RequestTime;
  h.sequence = request.Sequence;
  h.type = request.QueryType;
  h.replyMark = 1;
  // The runner empties raw itself; a query that reads into it then
  // overwrites the last reply's bytes instead of zeroing them first.

  int32_t records = 0;
  bool failed = false;
  try {
    RunShareQuery(runner, &request, reply->raw, &records);
  } catch (...) {
    failed = true;
  }
  // Sizes travel as int32: a larger result cannot be announced.
  if (failed || reply->raw.size() > static_cast<size_t>(INT32_MAX)) {
    // payloadLength is still 0, so the header goes out alone.
    std::vector<char>().swap(reply->raw);
    SetStatus(&h, -2, "查询异常：捕获未处理错误");
    return;
  }
  if (reply->raw.empty() || records <= 0) {
    // Records the size the runner produced, though no payload follows.
    h.rawSize = static_cast<int32_t>(reply->raw.size());
    reply->raw.clear();
    SetStatus(&h, -1, "查询成功，无匹配数据");
    return;
  }
  SetStatus(&h, 0, "success");
  h.rawSize = static_cast<int32_t>(reply->raw.size());
  h.recordCount = records;
  // If 3,000,000 bytes shrink to 400,000, rawSize stays 3,000,000 while payloadLength and
  // compressedSize are 400,000. Without compression payloadLength equals rawSize.
  if (reply->raw.size() > kCompressThreshold && Compress(reply, log)) return;
  h.payloadLength = h.rawSize;
}

}  // namespace ostrevin
