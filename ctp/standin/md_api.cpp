// The stand-in market-data API.
#include <cstring>
#include <string>

#include "ctp/ctp_api.h"
#include "ctp/standin/api_base.h"

namespace ctp_standin {
namespace {

// Requests are framed and sent on the calling thread; answers arrive later through OnFrame on the
// link thread. A return of 0 therefore only means that the frame was written.
class MdApi final : public ApiBase<CThostFtdcMdApi, CThostFtdcMdSpi> {
 public:
  int SubscribeMarketData(char* ids[], int count) override { return SendCodes(ctp_wire::kReqSubscribe, ids, count); }
  int UnSubscribeMarketData(char* ids[], int count) override {
    return SendCodes(ctp_wire::kReqUnsubscribe, ids, count);
  }
  // Quote requests are refused with -1 and nothing is sent.
  int SubscribeForQuoteRsp(char**, int) override { return -1; }
  int UnSubscribeForQuoteRsp(char**, int) override { return -1; }
  int ReqUserLogin(CThostFtdcReqUserLoginField* req, int id) override {
    return SendCopy(ctp_wire::kReqUserLogin, req, id);
  }
  int ReqUserLogout(CThostFtdcUserLogoutField* req, int id) override {
    return SendCopy(ctp_wire::kReqUserLogout, req, id);
  }
  int ReqQryMulticastInstrument(CThostFtdcQryMulticastInstrumentField*, int) override { return -1; }

 private:
  // Private, so the object is not deleted directly; Release ends in ReleaseAndDelete, which
  // deletes it through the virtual destructor.
  ~MdApi() override = default;

  int SendCodes(uint16_t type, char* ids[], int count) {
    // Dividing the limit avoids an overflow in the multiplication and keeps the body within
    // kMaxBody, the bound ReadLoop applies to incoming frames.
    if (!ids || count <= 0 || static_cast<size_t>(count) > ctp_wire::kMaxBody / ctp_wire::kCodeSize) return -1;
    // The body is one fixed slot per code, zero-filled in advance: code i starts i * kCodeSize
    // bytes after the header.
    std::string frame(sizeof(ctp_wire::Header) + static_cast<size_t>(count) * ctp_wire::kCodeSize, '\0');
    ctp_wire::Header h{};
    h.type = type;
    h.flags = ctp_wire::kIsLast;
    h.length = static_cast<uint32_t>(static_cast<size_t>(count) * ctp_wire::kCodeSize);
    std::memcpy(frame.data(), &h, sizeof(h));
    for (int i = 0; i < count; ++i) {
      if (!ids[i]) continue;  // sent as an empty code, answered as such
      char* dst = frame.data() + sizeof(h) + static_cast<size_t>(i) * ctp_wire::kCodeSize;
      // A longer code is cut, and the last byte of its slot stays zero.
      std::strncpy(dst, ids[i], ctp_wire::kCodeSize - 1);
    }
    return SendFrame(frame);
  }

  void OnFrame(const ctp_wire::Header& h, ctp_wire::Opened& b) override {
    bool last = h.flags & ctp_wire::kIsLast;
    // Comes before the spi check, so the trading day is kept even when no callback object is
    // registered.
    NoteLogin(h, b);
    CThostFtdcMdSpi* s = spi();
    if (!s) return;
    switch (h.type) {
      case ctp_wire::kRtnDepth:
        // A push without a record is dropped, whereas the answers below are passed on as they are,
        // so their callbacks must expect null pointers.
        if (b.record) s->OnRtnDepthMarketData(static_cast<CThostFtdcDepthMarketDataField*>(b.record));
        break;
      case ctp_wire::kRspUserLogin:
        s->OnRspUserLogin(static_cast<CThostFtdcRspUserLoginField*>(b.record), b.rsp, h.request_id, last);
        break;
      case ctp_wire::kRspUserLogout:
        s->OnRspUserLogout(static_cast<CThostFtdcUserLogoutField*>(b.record), b.rsp, h.request_id, last);
        break;
      case ctp_wire::kRspSubscribe:
        s->OnRspSubMarketData(static_cast<CThostFtdcSpecificInstrumentField*>(b.record), b.rsp, h.request_id, last);
        break;
      case ctp_wire::kRspUnsubscribe:
        s->OnRspUnSubMarketData(static_cast<CThostFtdcSpecificInstrumentField*>(b.record), b.rsp, h.request_id,
                                last);
        break;
      case ctp_wire::kRspError:
        if (b.rsp) s->OnRspError(b.rsp, h.request_id, last);
        break;
      default:
        break;  // a trader-side frame on a market-data link: ignored
    }
  }
};

}  // namespace
}  // namespace ctp_standin

// Gives null, with no object created, when the flow folder does not exist. The three flags are
// ignored.
CThostFtdcMdApi* CThostFtdcMdApi::CreateFtdcMdApi(const char* flow_path, const bool, const bool, bool) {
  if (!ctp_standin::FlowFolderExists(flow_path)) return nullptr;
  return new ctp_standin::MdApi();
}
