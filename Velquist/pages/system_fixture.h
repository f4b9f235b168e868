// A test fixture for the sharing, TDX and system-configuration handlers:
// the main window over the fake engine (WindowTest) with SystemHandlers
// wired in as the program wires them, a settable clock, a recording URL
// opener, a restart entry and a temporary autostart folder.
#pragma once

#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>

#include "common/cst_clock.h"
#include "Velquist/app/clock.h"
#include "Velquist/app/restart.h"
#include "Velquist/app/url_opener.h"
#include "Velquist/app/window_fixture.h"
#include "Velquist/pages/sharing_controller.h"
#include "Velquist/pages/system_handlers.h"
#include "Velquist/pages/system_page_controller.h"

namespace velquist::testing {

class SetClock : public Clock {
 public:
  int64_t NowEpochSeconds() const override { return now.load(); }
  // A China Standard Time moment.
  void SetCst(int year, int month, int day, int hour, int minute, int second = 0) {
    now.store(ostrevin::UtcSecondsFromCivil(year, month, day, hour, minute, second) - ostrevin::kCstOffsetSeconds);
  }
  std::atomic<int64_t> now{0};
};

class RecordingOpener : public UrlOpener {
 public:
  bool Open(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

class SystemTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    clock_.SetCst(2026, 12, 28, 10, 0);
    logLine_ = [this](const char* gbk) { SharingController::ForwardTdxImportLine(sink_, gbk); };
  }
  void TearDown() override {
    handlers_.reset();
    WindowTest::TearDown();
  }
  void BeforeController(MainWindowDeps& d) override {
    SystemHandlersDeps sd;
    sd.window = window_.get();
    sd.bridge = bridge_.get();
    sd.state = &state_;
    sd.settings = d.settings;
    sd.prompts = &prompts_;
    sd.sink = &sink_;
    sd.opener = &opener_;
    sd.clock = &clock_;
    sd.restart = restart_.get();
    sd.autostartPath = AutostartFile();
    sd.program = program_;
    sd.programArgs = {QStringLiteral("--config-dir"), dir_.path()};
    handlers_ = std::make_unique<SystemHandlers>(std::move(sd));
    handlers_->AddHooks(d.hooks);
  }
  void AfterController() override { handlers_->Attach(controller_); }

  // The window as WindowTest opens it; the program's own status lines are
  // also kept.
  void Open(bool withComponents = true) {
    WindowTest::Open(withComponents);
    sink_.SetHandler([this](const FeedbackMessage& m) {
      if (m.code == kLogLineCode)
        statusLines_ << FromGbk(std::string_view(m.payload.constData(), static_cast<size_t>(m.payload.size())));
      controller_->OnFeedbackMessage(m);
    });
  }

  QString AutostartFile() const { return dir_.path() + "/xdg/autostart/OstrevinService.desktop"; }
  SharingController& Sharing() { return handlers_->sharing(); }
  SystemPageController& System() { return handlers_->system(); }
  SystemPage& Page() { return *window_->systemPage; }
  // The status lines posted so far.
  QStringList StatusLines() {
    sink_.DeliverQueued();
    return statusLines_;
  }

  SetClock clock_;
  RecordingOpener opener_;
  QString program_ = QStringLiteral("/opt/Velquist/bin/Velquist");
  std::unique_ptr<RestartRequest> restart_;
  std::unique_ptr<SystemHandlers> handlers_;
  QStringList statusLines_;
};

}  // namespace velquist::testing
