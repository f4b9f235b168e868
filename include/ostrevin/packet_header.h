// The header in front of every packet the TCP sharing service sends. It is a
// wire format shared with remote clients: packed, little-endian, texts
// zero-terminated GBK inside their fields. A payload, when there is one,
// follows at offset 389.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct PacketHeader {
  int32_t time;            // reply: the request's; broadcast: now in seconds; else 0
  int32_t sequence;        // reply: the request's; else 0
  int32_t type;            // reply: the request's type code; else a PacketType
  char clientIp[32];       // broadcast: the receiving client's dotted IPv4 text
  int32_t status;          // reply: 0 success, -1 no data, -2 query failed
  char text[256];          // reply: status text; other packets: the message
  uint8_t reserved1[64];
  uint8_t compressed;      // 1 when the payload is one zstd frame
  uint8_t replyMark;       // 1 in query replies
  uint16_t reserved2;
  int32_t compressedSize;  // payload length when compressed, else 0
  int32_t payloadLength;   // bytes that follow the header
  int32_t rawSize;         // length of the uncompressed result
  int32_t recordCount;     // 0 unless status is 0
  uint8_t reserved3;
};

#pragma pack(pop)

static_assert(sizeof(PacketHeader) == 389);
static_assert(offsetof(PacketHeader, clientIp) == 12);
static_assert(offsetof(PacketHeader, status) == 44);
static_assert(offsetof(PacketHeader, text) == 48);
static_assert(offsetof(PacketHeader, reserved1) == 304);
static_assert(offsetof(PacketHeader, compressed) == 368);
static_assert(offsetof(PacketHeader, replyMark) == 369);
static_assert(offsetof(PacketHeader, compressedSize) == 372);
static_assert(offsetof(PacketHeader, payloadLength) == 376);
static_assert(offsetof(PacketHeader, rawSize) == 380);
static_assert(offsetof(PacketHeader, recordCount) == 384);
static_assert(offsetof(PacketHeader, reserved3) == 388);

// Types of the packets that are not query replies. Requests of type 1 are
// heartbeats and get no answer.
enum PacketType : int32_t {
  kPacketHeartbeat = 1,
  kPacketBroadcast = 2,
  kPacketHandshake = 3,
  kPacketDisconnect = 4,
};
