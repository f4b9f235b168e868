// The stand-in's own link protocol between the APIs and the simulated
// front: length-prefixed frames over TCP, little-endian.
//
//   frame  = header body
//   header = u32 body length, u16 type, u8 flags, u8 zero, i32 request id
//   body   = [CThostFtdcRspInfoField when kHasRspInfo] [record when kHasRecord]
//            or, for (un)subscription requests, n x 81-byte instrument codes
//
// Records travel as the API's own structs (both ends share these headers);
// the receiver checks every length against the type and terminates every
// text field before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ctp/ctp_api.h"

namespace ctp_wire {

enum Type : uint16_t {
  kHeartbeat = 1,
  kReqUserLogin = 10,  // ReqUserLoginField
  kRspUserLogin,       // RspUserLoginField
  kReqUserLogout,      // UserLogoutField
  kRspUserLogout,      // UserLogoutField
  kReqSubscribe,       // codes
  kRspSubscribe,       // SpecificInstrumentField
  kReqUnsubscribe,     // codes
  kRspUnsubscribe,     // SpecificInstrumentField
  kRtnDepth,           // DepthMarketDataField
  kRspError,           // rsp info only
  kReqAuthenticate = 30,
  kRspAuthenticate,
  kReqQryExchange,
  kRspQryExchange,
  kReqQryProduct,
  kRspQryProduct,
  kReqQryInstrument,
  kRspQryInstrument,
  kReqQryDepth,
  kRspQryDepth,
  kRtnInstrumentStatus,
};

enum Flags : uint8_t { kIsLast = 1, kHasRspInfo = 2, kHasRecord = 4 };

#pragma pack(push, 1)
struct Header {
  uint32_t length;
  uint16_t type;
  uint8_t flags;
  uint8_t zero;
  int32_t request_id;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 12);

constexpr size_t kCodeSize = sizeof(TThostFtdcInstrumentIDType);
constexpr uint32_t kMaxBody = 16u << 20;  // a subscription of ~200k codes

// Size of the record a frame of this type carries; 0 for none or codes.
size_t RecordSize(uint16_t type);
bool IsCodeList(uint16_t type);
bool IsKnownType(uint16_t type);

// A received body copied out of the byte stream into aligned storage.
struct Opened {
  CThostFtdcRspInfoField rsp_storage;
  alignas(8) char record_storage[1024];
  CThostFtdcRspInfoField* rsp = nullptr;  // null when absent
  void* record = nullptr;                 // null when absent
};

// Checks a received frame's body against its header: the record and rsp
// info sizes must add up exactly. On success copies them into *out and
// terminates every text field. Code lists are read with CodeAt instead.
bool OpenBody(const Header& h, const char* body, Opened* out);

// Number of codes in a code-list body (0 when malformed) and the i-th code,
// terminated in place.
size_t CodeCount(const Header& h);
const char* CodeAt(char* body, size_t i);

// Appends one frame to out.
void AppendFrame(std::string* out, uint16_t type, int32_t request_id, bool is_last,
                 const CThostFtdcRspInfoField* rsp, const void* record, size_t record_size);

// Forces every text field of a record of this type to end with a zero.
void TerminateRecord(uint16_t type, void* record);

}  // namespace ctp_wire
