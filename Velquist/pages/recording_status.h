// A status-bar double for tests: keeps the last message; thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "plotwick/object_status.h"

namespace velquist::testing {

// Stands in for the status bar: messages land in last under the mutex, and tests read them through
// Last() or count them through messages. Create makes no widget, so it returns null while
// IsCreated turns true.
class RecordingStatus : public ObjectStatus {
 public:
  void Destroy() override {}
  PlotwickObject* Clone() override { return nullptr; }
  void TimerProc() override {}
  void Repaint() override {}
  QWidget* Create(const StatusCreateArgs&) override {
    created = true;
    return nullptr;
  }
  void SetMessage(const char* text, uint32_t) override {
    std::lock_guard<std::mutex> l(m);
    // Null is kept as a visible word, which tells it apart from an empty message.
    last = text ? text : "(null)";
    ++messages;
  }
  QWidget* const* GetHandleAddress() override { return nullptr; }
  void SetBounds(const RectRecord&) override {}
  bool IsCreated() override { return created; }

  std::string Last() {
    std::lock_guard<std::mutex> l(m);
    return last;
  }
  std::mutex m;
  std::string last;
  std::atomic<int> messages{0};
  std::atomic<bool> created{false};
};

}  // namespace velquist::testing
