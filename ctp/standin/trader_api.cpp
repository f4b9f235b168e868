// The stand-in trader API: authentication, login and the reference-data
// queries.
#include <cstring>

#include "ctp/ctp_api.h"
#include "ctp/standin/api_base.h"

namespace ctp_standin {
namespace {

// Each request sends one record with the caller's id, and OnFrame later casts the answer to the
// record type that belongs to its frame type. The two sides meet only through that id, so a caller
// with several requests under way needs distinct ids.
class TraderApi final : public ApiBase<CThostFtdcTraderApi, CThostFtdcTraderSpi> {
 public:
  // Both topic calls are accepted without effect: nothing is sent and the resume type is not kept.
  void SubscribePrivateTopic(THOST_TE_RESUME_TYPE) override {}
  void SubscribePublicTopic(THOST_TE_RESUME_TYPE) override {}
  int ReqAuthenticate(CThostFtdcReqAuthenticateField* r, int id) override {
    return SendCopy(ctp_wire::kReqAuthenticate, r, id);
  }
  int ReqUserLogin(CThostFtdcReqUserLoginField* r, int id) override { return SendCopy(ctp_wire::kReqUserLogin, r, id); }
  int ReqUserLogout(CThostFtdcUserLogoutField* r, int id) override { return SendCopy(ctp_wire::kReqUserLogout, r, id); }
  // The record is copied before sending, so the caller may reuse or free it after the return. A
  // null pointer sends an all-zero record.
  int ReqQryExchange(CThostFtdcQryExchangeField* r, int id) override {
    return SendCopy(ctp_wire::kReqQryExchange, r, id);
  }
  int ReqQryProduct(CThostFtdcQryProductField* r, int id) override { return SendCopy(ctp_wire::kReqQryProduct, r, id); }
  int ReqQryInstrument(CThostFtdcQryInstrumentField* r, int id) override {
    return SendCopy(ctp_wire::kReqQryInstrument, r, id);
  }
  int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* r, int id) override {
    return SendCopy(ctp_wire::kReqQryDepth, r, id);
  }

 private:
  // Private for the same reason as in the market-data class: Release is the way to end the object.
  ~TraderApi() override = default;

  // Runs on the link thread, so a callback that takes long holds up reading and the frames behind
  // it.
  void OnFrame(const ctp_wire::Header& h, ctp_wire::Opened& b) override {
    // Taken from each frame by itself: an answer of several frames makes one callback per frame,
    // and last is true only where the flag is set.
    bool last = h.flags & ctp_wire::kIsLast;
    int id = h.request_id;
    // Must precede the callback, and also runs when no spi is registered.
    NoteLogin(h, b);
    CThostFtdcTraderSpi* s = spi();
    if (!s) return;
    switch (h.type) {
      case ctp_wire::kRspAuthenticate:
        s->OnRspAuthenticate(static_cast<CThostFtdcRspAuthenticateField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspUserLogin:
        s->OnRspUserLogin(static_cast<CThostFtdcRspUserLoginField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspUserLogout:
        s->OnRspUserLogout(static_cast<CThostFtdcUserLogoutField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspQryExchange:
        // The cast relies on the frame type alone, so each case must name the struct that its type
        // carries. Record and error are handed over unchecked, and either may be null.
        s->OnRspQryExchange(static_cast<CThostFtdcExchangeField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspQryProduct:
        s->OnRspQryProduct(static_cast<CThostFtdcProductField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspQryInstrument:
        s->OnRspQryInstrument(static_cast<CThostFtdcInstrumentField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspQryDepth:
        s->OnRspQryDepthMarketData(static_cast<CThostFtdcDepthMarketDataField*>(b.record), b.rsp, id, last);
        break;
      case ctp_wire::kRspError:
        // An error frame without error information has nothing to report and is dropped.
        if (b.rsp) s->OnRspError(b.rsp, id, last);
        break;
      case ctp_wire::kRtnInstrumentStatus:
        if (b.record) s->OnRtnInstrumentStatus(static_cast<CThostFtdcInstrumentStatusField*>(b.record));
        break;
      default:
        // Other frame types, such as depth pushes, are ignored and the link stays up.
        break;
    }
  }
};

}  // namespace
}  // namespace ctp_standin

// Gives null when the flow folder is missing. Otherwise the object is idle until Init starts its
// thread, which leaves time to register the spi and the fronts.
CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* flow_path, bool) {
  if (!ctp_standin::FlowFolderExists(flow_path)) return nullptr;
  return new ctp_standin::TraderApi();
}
