// A test fixture: the main window over the fake engine, real settings in a
// temporary folder and component doubles in place of the UI library.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/codepage.h"
#include "ostrevin/host_callback.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_controller.h"
#include "Velquist/app/secret_store.h"
#include "Velquist/app/settings.h"
#include "Velquist/engine_link/host_event_dispatch.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/engine_link/plotwick_loader.h"
#include "Velquist/engine_link/plotwick_variable.h"
#include "Velquist/engine_link/quote_rows.h"
#include "Velquist/pages/market_page_controller.h"
#include "Velquist/pages/query_page_controller.h"
#include "Velquist/pages/recording_list.h"
#include "Velquist/pages/recording_status.h"
#include "Velquist/pages/recording_tab_group.h"
#include "Velquist/pages/subscribe_worker.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

// GoogleTest finds this by argument lookup, so it has to sit in the global namespace, where
// QString lives; failed comparisons then show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velquist::testing {

// One window over the fake engine, real settings in a temporary folder and
// component doubles in place of the UI library.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    fake_.reset();
    ASSERT_TRUE(dir_.isValid());
    QString error;
    secrets_ = SecretStore::Open((dir_.path() + "/secret.key").toStdString(), &error);
    ASSERT_TRUE(secrets_) << error.toStdString();
    // Holds plain pointers to secrets_ and sink_, so both are declared before settings_ and are
    // destroyed after it.
    settings_ = std::make_unique<Settings>(dir_.path() + "/Velquist.ini", dir_.path(), secrets_.get(), &sink_);
    // Set before Open, which takes the data path from state_ for the controller.
    state_.EditTexts([&](AppTexts& t) {
      t.HttpKey = "abcdefgh12";
      t.DataPath = dir_.path() + "/Ostrevin/";
    });
  }
  void TearDown() override {
    // The worker's calls go into bridge_ and settings_, so it has to stop before the engine is
    // released. The null checks cover a test that ended before Open made these objects.
    if (worker_) worker_->Stop();
    if (controller_) controller_->market().JoinConnectionThreads();
    // As the program ends: the engine first, then the components, then the
    // library, then the window.
    if (bridge_) bridge_->Release();
    // Destroy runs on these in every mode, also when the doubles were used and Create was not
    // called on them.
    for (auto& l : libLists_) l.Destroy();
    for (auto& b : libBars_) b.Destroy();
    libStatus_.Destroy();
    if (loader_) loader_->Stop_Plotwick();
    // Reset by hand because members are destroyed in reverse order: lists_, bars_, status_ and
    // loader_ are declared after window_ and would otherwise go before it.
    window_.reset();
  }

  // Builds the window as the program does; withComponents false: no library.
  // libraryPath: a real libPlotwick.so to use instead of the doubles.
  void Open(bool withComponents = true, const char* libraryPath = nullptr) {
    bridge_ = std::make_unique<OstrevinBridge>(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
    // QuoteRows gets its data through two calls into the bridge; codes arrive as GBK and are
    // turned into QStrings here.
    rows_ = std::make_unique<QuoteRows>(
        [this](const std::string& codes) {
          std::vector<QuoteSnapshot> out;
          bridge_->QueryApiMarketCache(FromGbk(codes), out);
          return out;
        },
        [this](const std::string& code) { return bridge_->IsSubscribed(FromGbk(code)); });
    // worker_ is made further down, which works because the hook reads it through this when it
    // runs; no event may request it before then. The second hook is left empty.
    dispatcher_ = std::make_unique<HostEventDispatcher>(
        state_, sink_, *rows_, HostEventDispatcher::Hooks{[this] { worker_->Request(); }, {},
                                                     [this](const char* gbk) {
                                                       if (logLine_) logLine_(gbk);
                                                     }});
    // Wired to the live settings, state and bridge, so a setting changed by a test counts from the
    // worker's next look, without a new Open.
    worker_ = std::make_unique<SubscribeWorker>(SubscribeCalls{
        [this] {
          SubscribeChoice c;
          c.codes = settings_->ReadSetting("SubUserMarketCodes");
          c.main = settings_->ReadFlag("IsSubMainMarket");
          c.second = settings_->ReadFlag("IsSubSecondMarket");
          c.all = settings_->ReadFlag("IsSubAllMarket");
          return c;
        },
        [this] { return state_.SubscribeToCache.load(); },
        [this](QString& codes, bool cache) { return bridge_->Subscribe(codes, cache); },
        [this](int kind) { return bridge_->GetMainContracts(kind); },
        [this] { return bridge_->GetProductInstruments(QString()); }});
    window_ = std::make_unique<MainWindow>();
    MainWindowDeps d;
    d.state = &state_;
    d.settings.read = [this](const QString& k, const QString& def, const QString& s) {
      return settings_->ReadSetting(k, def, s);
    };
    d.settings.write = [this](const QString& k, const QString& v, const QString& s) {
      settings_->WriteSetting(k, v, s);
    };
    d.bridge = bridge_.get();
    d.sink = &sink_;
    d.prompts = &prompts_;
    d.rows = rows_.get();
    d.dispatcher = dispatcher_.get();
    d.worker = worker_.get();
    d.dataPath = state_.Texts().DataPath;
    // Three ways to fill d.plotwick: a real library, the recording doubles, or nothing at all.
    // libraryPath wins over withComponents.
    if (libraryPath) {
      loader_ = std::make_unique<PlotwickLoader>(libraryPath, sink_);
      d.plotwick.createPlotwick = [this](int v, const QString& folder) {
        return loader_->Create_Plotwick(v, folder);
      };
      d.plotwick.configFolder = dir_.path();
      d.plotwick.create = [this](PlotwickSlots::Slot slot) {
        // Slots up to kList105 index libLists_ directly; tab slots are shifted by kBar101, which
        // makes that one libBars_[0].
        if (slot <= PlotwickSlots::kList105) libLists_[slot].Create(*loader_);
        else if (slot == PlotwickSlots::kStatus) libStatus_.Create(*loader_);
        else libBars_[slot - PlotwickSlots::kBar101].Create(*loader_);
      };
      d.plotwick.get = [this](PlotwickSlots::Slot slot) -> PlotwickObject* {
        if (slot <= PlotwickSlots::kList105) return libLists_[slot].get();
        if (slot == PlotwickSlots::kStatus) return libStatus_.get();
        return libBars_[slot - PlotwickSlots::kBar101].get();
      };
    } else if (withComponents) {
      // Counts the starts and reports success, since the count is at least 1 after the increment.
      d.plotwick.createPlotwick = [this](int, const QString&) { return ++plotwickStarts_ > 0; };
      d.plotwick.create = [this](PlotwickSlots::Slot slot) {
        creations_.push_back(slot);
        if (slot <= PlotwickSlots::kList105) {
          // The vector owns the double and vars_ keeps a plain pointer; the objects stay put when
          // the vector grows because it holds unique_ptrs.
          lists_.push_back(std::make_unique<RecordingList>());
          vars_[slot] = lists_.back().get();
        } else if (slot == PlotwickSlots::kStatus) {
          vars_[slot] = &status_;
        } else {
          // Read at creation, so a test has to set the remembered tab before the slot is created.
          const int remembered = slot == PlotwickSlots::kBar101 ? remembered101_ : remembered100_;
          bars_.push_back(std::make_unique<RecordingTabGroup>(remembered));
          vars_[slot] = bars_.back().get();
        }
      };
      // Gives null until the slot has been created, as vars_ starts zeroed.
      d.plotwick.get = [this](PlotwickSlots::Slot slot) { return vars_[slot]; };
    }
    d.hooks.productsFirstShown = [this] { ++productsFirstShown_; };
    d.hooks.pickerResult = [this](const QByteArray& codes) { pickerResults_.push_back(codes); };
    // Last chance to change d: it is moved into the controller next.
    BeforeController(d);
    controller_ = new MainWindowController(*window_, std::move(d));
    AfterController();
    // Set once controller_ points to the controller the handler uses, and before
    // OnMainWindowCreated so messages delivered during that call reach it.
    sink_.SetHandler([this](const FeedbackMessage& m) { controller_->OnFeedbackMessage(m); });
    controller_->OnMainWindowCreated();
  }

  // Page tests put their handlers in between (deps made, controller not yet).
  virtual void BeforeController(MainWindowDeps&) {}
  virtual void AfterController() {}

  // The casts here and in Bar hold when Open used the doubles; objects of a real library are of
  // another type.
  RecordingList& List(int id) { return *static_cast<RecordingList*>(controller_->List(id)); }
  RecordingTabGroup& Bar(int id) { return *static_cast<RecordingTabGroup*>(controller_->Bar(id)); }
  QString Ini(const QString& key, const QString& section = "VelquistApp") {
    return settings_->ReadSetting(key, QString(), section);
  }
  // Engine calls since the last look, one per line.
  QStringList Calls() {
    // The fake's log grows and is read whole; seen_ marks where the last look ended. With 5 lines
    // logged and seen_ at 3, the last 2 are returned and seen_ becomes 5.
    QStringList all = FromGbk(fake_.callLog()).split('\n', Qt::SkipEmptyParts);
    QStringList fresh = all.mid(seen_);
    seen_ = all.size();
    return fresh;
  }
  QStringList CallsNamed(const QString& prefix) {
    QStringList out;
    // Calls moves seen_ past all new lines, so those without the prefix are used up too and a
    // later Calls does not return them.
    for (const QString& c : Calls())
      if (c.startsWith(prefix)) out << c;
    return out;
  }

  FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
  QTemporaryDir dir_;
  FeedbackSink sink_;
  ScriptedPrompts prompts_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<Settings> settings_;
  AppState state_;
  std::unique_ptr<OstrevinBridge> bridge_;
  std::unique_ptr<QuoteRows> rows_;
  std::unique_ptr<HostEventDispatcher> dispatcher_;
  std::unique_ptr<SubscribeWorker> worker_;
  std::unique_ptr<MainWindow> window_;
  MainWindowController* controller_ = nullptr;
  // One entry for each slot: four lists, the status and two tab groups.
  PlotwickObject* vars_[7] = {};
  std::vector<std::unique_ptr<RecordingList>> lists_;
  std::vector<std::unique_ptr<RecordingTabGroup>> bars_;
  RecordingStatus status_;
  std::unique_ptr<PlotwickLoader> loader_;
  ObjectListVariable libLists_[4] = {ObjectListVariable(kKindObjectList), ObjectListVariable(kKindObjectList),
                                     ObjectListVariable(kKindObjectList), ObjectListVariable(kKindObjectList)};
  TabGroupVariable libBars_[2] = {TabGroupVariable(kKindTabGroup), TabGroupVariable(kKindTabGroup)};
  ObjectStatusVariable libStatus_{kKindObjectStatus};
  // Slots in the order the controller created them, filled by the doubles.
  std::vector<int> creations_;
  std::vector<QByteArray> pickerResults_;
  int plotwickStarts_ = 0, productsFirstShown_ = 0;
  int remembered100_ = 0, remembered101_ = 0;
  int seen_ = 0;
  // Sees the engine's log lines on the writing thread (set before Open).
  std::function<void(const char*)> logLine_;
};

}  // namespace velquist::testing
