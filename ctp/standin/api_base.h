// What the stand-in market-data and trader APIs share: the calls that
// forward to the link, the callback object, and the link callbacks that
// every API reports the same way.
#pragma once

#include <atomic>
#include <cstring>

#include "ctp/ctp_api.h"
#include "ctp/standin/link.h"

namespace ctp_standin {

template <class Api, class Spi>
class ApiBase : public Api, protected ClientLink {
 public:
  void Release() override { ReleaseAndDelete(); }
  void Init() override { Start(); }
  int Join() override { return WaitReleased(); }
  const char* GetTradingDay() override { return TradingDay(); }
  void RegisterFront(char* address) override { AddFront(address); }
  void RegisterNameServer(char* address) override { AddFront(address); }
  void RegisterFensUserInfo(CThostFtdcFensUserInfoField*) override {}
  void RegisterSpi(Spi* spi) override { spi_.store(spi, std::memory_order_release); }

 protected:
  ~ApiBase() override = default;
  Spi* spi() const { return spi_.load(std::memory_order_acquire); }

  void OnLinkUp() override {
    if (Spi* s = spi()) s->OnFrontConnected();
  }
  void OnLinkDown(int reason) override {
    if (Spi* s = spi()) s->OnFrontDisconnected(reason);
  }
  void OnQuiet(int ms) override {
    if (Spi* s = spi()) s->OnHeartBeatWarning(ms);
  }
  // Sends a copy of *r (null: an all-zero record); the copy starts zeroed,
  // so no stray padding bytes of the caller go on the wire.
  template <class T>
  int SendCopy(uint16_t type, const T* r, int id) {
    T copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof(copy));
    if (r) std::memcpy(static_cast<void*>(&copy), r, sizeof(copy));
    return SendRecord(type, id, &copy, sizeof(copy));
  }

  // A successful login answer sets the trading day before the callback
  // sees it, so GetTradingDay already answers inside OnRspUserLogin.
  void NoteLogin(const ctp_wire::Header& h, const ctp_wire::Opened& b) {
    if (h.type == ctp_wire::kRspUserLogin && b.record && !(b.rsp && b.rsp->ErrorID != 0))
      SetTradingDay(static_cast<const CThostFtdcRspUserLoginField*>(b.record)->TradingDay);
  }

 private:
  std::atomic<Spi*> spi_{nullptr};
};

}  // namespace ctp_standin
