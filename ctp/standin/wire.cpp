/*
 * Builds outgoing frames and checks received ones, using one switch from message type to field
 * table to decide which types carry a record and how large it is. AppendFrame writes header,
 * response info and record in the order OpenBody reads them back, so the two must change together.
 * OpenBody settles the lengths before it copies, then terminates the texts in its own copies. Code
 * lists bypass it and go through CodeCount, then CodeAt.
 */
#include "ctp/standin/wire.h"

#include "ctp/standin/fields.h"

namespace ctp_wire {
namespace {

const ctp_fields::Table* TableFor(uint16_t type) {
  using ctp_fields::TableOf;
  switch (type) {
    case kReqUserLogin: return &TableOf<CThostFtdcReqUserLoginField>();
    case kRspUserLogin: return &TableOf<CThostFtdcRspUserLoginField>();
    case kReqUserLogout:
    case kRspUserLogout: return &TableOf<CThostFtdcUserLogoutField>();
    case kRspSubscribe:
    case kRspUnsubscribe: return &TableOf<CThostFtdcSpecificInstrumentField>();
    case kRtnDepth:
    case kRspQryDepth: return &TableOf<CThostFtdcDepthMarketDataField>();
    case kReqAuthenticate: return &TableOf<CThostFtdcReqAuthenticateField>();
    case kRspAuthenticate: return &TableOf<CThostFtdcRspAuthenticateField>();
    case kReqQryExchange: return &TableOf<CThostFtdcQryExchangeField>();
    case kRspQryExchange: return &TableOf<CThostFtdcExchangeField>();
    case kReqQryProduct: return &TableOf<CThostFtdcQryProductField>();
    case kRspQryProduct: return &TableOf<CThostFtdcProductField>();
    case kReqQryInstrument: return &TableOf<CThostFtdcQryInstrumentField>();
    case kRspQryInstrument: return &TableOf<CThostFtdcInstrumentField>();
    case kReqQryDepth: return &TableOf<CThostFtdcQryDepthMarketDataField>();
    case kRtnInstrumentStatus: return &TableOf<CThostFtdcInstrumentStatusField>();
    default: return nullptr;
  }
}

}  // namespace

size_t RecordSize(uint16_t type) {
  const ctp_fields::Table* t = TableFor(type);
  return t ? t->record_size : 0;
}

bool IsCodeList(uint16_t type) { return type == kReqSubscribe || type == kReqUnsubscribe; }

// These types have no table, so they are named here; a new type without a record must be added
// too, or OpenBody refuses it.
bool IsKnownType(uint16_t type) {
  return type == kHeartbeat || type == kRspError || IsCodeList(type) || TableFor(type) != nullptr;
}

bool OpenBody(const Header& h, const char* body, Opened* out) {
  // Cleared first so that a reused Opened shows no pointers from an earlier frame when this one is
  // refused.
  out->rsp = nullptr;
  out->record = nullptr;
  if (!IsKnownType(h.type) || IsCodeList(h.type) || h.length > kMaxBody) return false;
  size_t want = 0;
  if (h.flags & kHasRspInfo) want += sizeof(CThostFtdcRspInfoField);
  size_t rec = RecordSize(h.type);
  if (h.flags & kHasRecord) {
    if (rec == 0 || rec > sizeof(out->record_storage)) return false;
    want += rec;
  }
  // The copies below rely on this equality: flags and type alone decide how many bytes are read
  // from body.
  if (want != h.length) return false;
  if (h.flags & kHasRspInfo) {
    std::memcpy(&out->rsp_storage, body, sizeof(out->rsp_storage));
    out->rsp_storage.ErrorMsg[sizeof(out->rsp_storage.ErrorMsg) - 1] = '\0';
    out->rsp = &out->rsp_storage;
    body += sizeof(CThostFtdcRspInfoField);
  }
  if (h.flags & kHasRecord) {
    std::memcpy(out->record_storage, body, rec);
    TerminateRecord(h.type, out->record_storage);
    out->record = out->record_storage;
  }
  return true;
}

size_t CodeCount(const Header& h) {
  // With 81-byte codes a length of 162 gives 2 and 163 gives 0. An empty list also gives 0.
  if (!IsCodeList(h.type) || h.length > kMaxBody || h.length % kCodeSize != 0) return 0;
  return h.length / kCodeSize;
}

// The result points into body, and i is not checked, so it must be below CodeCount.
const char* CodeAt(char* body, size_t i) {
  char* code = body + i * kCodeSize;
  code[kCodeSize - 1] = '\0';
  return code;
}

void AppendFrame(std::string* out, uint16_t type, int32_t request_id, bool is_last,
                 const CThostFtdcRspInfoField* rsp, const void* record, size_t record_size) {
  Header h{};
  h.type = type;
  h.request_id = request_id;
  // Flags and length come from the same null tests; OpenBody accepts the frame only if record_size
  // also equals RecordSize(type).
  h.flags = static_cast<uint8_t>((is_last ? kIsLast : 0) | (rsp ? kHasRspInfo : 0) | (record ? kHasRecord : 0));
  h.length = static_cast<uint32_t>((rsp ? sizeof(*rsp) : 0) + (record ? record_size : 0));
  out->append(reinterpret_cast<const char*>(&h), sizeof(h));
  if (rsp) out->append(reinterpret_cast<const char*>(rsp), sizeof(*rsp));
  if (record) out->append(static_cast<const char*>(record), record_size);
}

void TerminateRecord(uint16_t type, void* record) {
  if (const ctp_fields::Table* t = TableFor(type)) ctp_fields::TerminateTexts(*t, record);
}

}  // namespace ctp_wire
