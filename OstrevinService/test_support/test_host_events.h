// Host events (with their quote pool) installed for a test's lifetime, for
// tests of code that raises events without a whole engine state.
#pragma once

#include <memory>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"

namespace ostrevin::testing {

class TestHostEvents {
 public:
  TestHostEvents() { InstallHostEvents(events_.get()); }
  ~TestHostEvents() {
    events_->StopDispatcher();
    InstallHostEvents(nullptr);
  }
  TestHostEvents(const TestHostEvents&) = delete;
  TestHostEvents& operator=(const TestHostEvents&) = delete;

  HostEvents& operator*() { return *events_; }
  HostEvents* operator->() { return events_.get(); }
  Settings& settings() { return settings_; }
  TradingDay& tradingDay() { return tradingDay_; }
  DataRoot& dataRoot() { return dataRoot_; }

 private:
  Settings settings_;
  TradingDay tradingDay_;
  DataRoot dataRoot_;
  std::unique_ptr<HostEvents> events_ = std::make_unique<HostEvents>(settings_, tradingDay_, dataRoot_);
};

}  // namespace ostrevin::testing
