// Frames as the stand-in APIs receive them from a front: every accepted body
// must come out with terminated texts, and the conversion of any depth
// record must stay within the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OstrevinService/engine/quote/quote_snapshot.h"
#include "ctp/standin/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ctp_wire::Header)) return 0;
  ctp_wire::Header h;
  std::memcpy(&h, data, sizeof(h));
  std::vector<char> body(data + sizeof(h), data + size);
  if (h.length > body.size()) return 0;
  ctp_wire::Opened o;
  if (ctp_wire::IsCodeList(h.type)) {
    size_t n = ctp_wire::CodeCount(h);
    for (size_t i = 0; i < n; ++i) {
      const char* code = ctp_wire::CodeAt(body.data(), i);
      if (std::strlen(code) >= ctp_wire::kCodeSize) __builtin_trap();
    }
    return 0;
  }
  if (!ctp_wire::OpenBody(h, body.data(), &o)) return 0;
  if (o.rsp && std::strlen(o.rsp->ErrorMsg) >= sizeof(o.rsp->ErrorMsg)) __builtin_trap();
  if (o.record && (h.type == ctp_wire::kRtnDepth || h.type == ctp_wire::kRspQryDepth)) {
    QuoteSnapshot q;
    ostrevin::ConvertDepthMarketData(static_cast<CThostFtdcDepthMarketDataField*>(o.record), &q);
    if (std::memchr(q.InstrumentID, 0, sizeof(q.InstrumentID)) == nullptr) __builtin_trap();
  }
  return 0;
}
