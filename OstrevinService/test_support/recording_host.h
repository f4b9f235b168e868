// A host for tests: records every event and log line it receives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"
#include "ostrevin/host_callback.h"
#include "ostrevin/records.h"

namespace ostrevin::testing {

struct RecordedEvent {
  int code = 0;
  intptr_t a = 0;
  intptr_t b = 0;
  std::string text;          // copy of the text a or b pointed at, when it is one
  std::vector<char> record;  // copy of a snapshot for EventQuote / EventTdQuote
  std::thread::id thread;
};

// One recorder at a time (the host callback is a plain function).
class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  HostCallback callback() const;
  // Hands the callback to the installed host events (the engine state's);
  // with none installed, installs host events of its own (no log file) for
  // its lifetime, so code run without an engine still logs to it. The
  // destructor takes the callback back.
  void Install();

  std::vector<RecordedEvent> Events();
  std::vector<std::string> Logs();
  size_t Count(int code);
  bool HasLogContaining(const std::string& needle);
  // Waits until pred(events) holds or timeoutMs passes.
  bool WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
               int timeoutMs = 5000);
  bool WaitForCount(int code, size_t n, int timeoutMs = 5000);
  void Clear();
  // Optional hook run inside the callback (after recording).
  std::function<void(const RecordedEvent&)> onEvent;

  static int Callback(int code, int reserved, intptr_t a, intptr_t b);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::unique_ptr<Settings> ownSettings_;
  std::unique_ptr<TradingDay> ownTradingDay_;
  std::unique_ptr<DataRoot> ownDataRoot_;
  std::unique_ptr<HostEvents> ownEvents_;  // installed while this lives
};

}  // namespace ostrevin::testing
