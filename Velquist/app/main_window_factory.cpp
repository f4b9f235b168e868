/*
 * Builds the objects behind the main window and ties them to the program's start and end through
 * two hooks. beforeInit makes a WindowRuntime and routes engine events and feedback to it, even
 * while there is no window. makeMainWindow then builds the window, the page handlers and the
 * controller around that same runtime, so beforeInit must have run first. Both add stop functions
 * to workerStops for the threads that were set up.
 */
#include "Velquist/app/main_window_factory.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

#include "Velquist/app/autostart.h"
#include "Velquist/app/clock.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/globals.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_controller.h"
#include "Velquist/app/url_opener.h"
#include "Velquist/engine_link/host_event_dispatch.h"
#include "Velquist/engine_link/quote_rows.h"
#include "Velquist/pages/market_page_controller.h"
#include "Velquist/pages/page_handlers.h"
#include "Velquist/pages/sharing_controller.h"
#include "Velquist/pages/system_handlers.h"
#include "Velquist/pages/subscribe_worker.h"

namespace velquist {

namespace {

// The callbacks hold a reference, so the Settings object must outlive each copy of the result.
SettingsAccess AccessOf(const Settings& s) {
  SettingsAccess a;
  a.read = [&s](const QString& key, const QString& def, const QString& section) {
    return s.ReadSetting(key, def, section);
  };
  a.write = [&s](const QString& key, const QString& value, const QString& section) {
    s.WriteSetting(key, value, section);
  };
  return a;
}

// What lives from before Init until the program ends: the objects the
// engine's threads reach.
struct WindowRuntime {
  // The callbacks reach the bridge and the settings through g when they are called, so those
  // pointers must be set by then, not when the runtime is built. The dispatcher's hook may name
  // worker, which is constructed later, because it captures only this and runs afterwards.
  explicit WindowRuntime(VelquistGlobals& g)
      : rows(
            [&g](const std::string& codes) {
              std::vector<QuoteSnapshot> out;
              g.bridge->QueryApiMarketCache(FromGbk(codes), out);
              return out;
            },
            [&g](const std::string& code) { return g.bridge->IsSubscribed(FromGbk(code)); }),
        dispatcher(g.state, g.sink, rows,
                   HostEventDispatcher::Hooks{
                       [this] { worker.Request(); },
                       [&g] {
                         g.bridge->LoginTrade(g.state.Texts().TradePassword,
                                              g.state.TradeFrontSimulated.load());
                       },
                       [&g](const char* gbk) { SharingController::ForwardTdxImportLine(g.sink, gbk); }}),
        worker(SubscribeCalls{
            [&g] {
              // The choice is taken from the settings and not from the check boxes, so no widget
              // is touched here.
              SubscribeChoice c;
              c.codes = g.settings->ReadSetting(QStringLiteral("SubUserMarketCodes"));
              c.main = g.settings->ReadFlag(QStringLiteral("IsSubMainMarket"));
              c.second = g.settings->ReadFlag(QStringLiteral("IsSubSecondMarket"));
              c.all = g.settings->ReadFlag(QStringLiteral("IsSubAllMarket"));
              return c;
            },
            [&g] { return g.state.SubscribeToCache.load(); },
            [&g](QString& codes, bool cache) { return g.bridge->Subscribe(codes, cache); },
            [&g](int kind) { return g.bridge->GetMainContracts(kind); },
            [&g] { return g.bridge->GetProductInstruments(QString()); }}) {}

  // Declaration order counts: rows is passed to the dispatcher's constructor, and opener and clock
  // are lent to system, so they are built before their users and destroyed after them.
  QuoteRows rows;
  HostEventDispatcher dispatcher;
  SubscribeWorker worker;
  // Owned by the window, not by the runtime; it turns null when the controller is deleted, which
  // the handlers below test for.
  QPointer<MainWindowController> controller;
  std::unique_ptr<PageHandlers> pages;  // products, data centre, contract picker
  DesktopUrlOpener opener;
  SystemClock clock;
  std::unique_ptr<SystemHandlers> system;  // sharing, TDX import, system configuration
};

}  // namespace

ProgramHooks MainWindowHooks(RestartRequest* restart) {
  // Both hooks share this holder, which stays empty until beforeInit fills it. The outer
  // shared_ptr keeps the hooks copyable, as std::function requires, and keeps the runtime alive as
  // long as a hook is held.
  auto runtime = std::make_shared<std::unique_ptr<WindowRuntime>>();
  ProgramHooks hooks;
  hooks.beforeInit = [runtime](VelquistGlobals& g) {
    *runtime = std::make_unique<WindowRuntime>(g);
    WindowRuntime* rt = runtime->get();
    g.route->SetHandler([rt](int code, intptr_t a, intptr_t b) { rt->dispatcher.Dispatch(code, a, b); });
    g.sink.SetHandler([rt](const FeedbackMessage& m) {
      // Without a controller only log lines have a place to go; other messages are dropped.
      if (rt->controller)
        rt->controller->OnFeedbackMessage(m);
      else if (m.code == kLogLineCode)
        rt->dispatcher.ShowStatusText(m.payload.constData());
    });
    g.workerStops.push_back([rt] {
      // The subscribe worker is stopped first; the connection threads are reached through the
      // controller and joined only while it exists.
      rt->worker.Stop();
      if (rt->controller) rt->controller->market().JoinConnectionThreads();
    });
  };
  hooks.makeMainWindow = [runtime, restart](VelquistGlobals& g) -> std::unique_ptr<QWidget> {
    WindowRuntime* rt = runtime->get();
    auto window = std::make_unique<MainWindow>();
    MainWindowDeps d;
    d.state = &g.state;
    d.settings = AccessOf(*g.settings);
    d.bridge = g.bridge.get();
    d.sink = &g.sink;
    d.prompts = g.prompts.get();
    d.rows = &rt->rows;
    d.dispatcher = &rt->dispatcher;
    d.worker = &rt->worker;
    d.dataPath = g.state.Texts().DataPath;
    d.plotwick.createPlotwick = [&g](int value, const QString& folder) {
      return g.loader->Create_Plotwick(value, folder);
    };
    d.plotwick.configFolder = g.paths.configDir;
    d.plotwick.create = [&g](PlotwickSlots::Slot slot) {
      PlotwickLoader& l = *g.loader;
      switch (slot) {
        case PlotwickSlots::kList102: g.list102.Create(l); break;
        case PlotwickSlots::kList103: g.list103.Create(l); break;
        case PlotwickSlots::kList104: g.list104.Create(l); break;
        case PlotwickSlots::kList105: g.list105.Create(l); break;
        case PlotwickSlots::kBar101: g.tab101.Create(l); break;
        case PlotwickSlots::kBar100: g.tab100.Create(l); break;
        case PlotwickSlots::kStatus: g.statusBar.Create(l); break;
      }
    };
    d.plotwick.get = [&g](PlotwickSlots::Slot slot) -> PlotwickObject* {
      switch (slot) {
        case PlotwickSlots::kList102: return g.list102.get();
        case PlotwickSlots::kList103: return g.list103.get();
        case PlotwickSlots::kList104: return g.list104.get();
        case PlotwickSlots::kList105: return g.list105.get();
        case PlotwickSlots::kBar101: return g.tab101.get();
        case PlotwickSlots::kBar100: return g.tab100.get();
        case PlotwickSlots::kStatus: return g.statusBar.get();
      }
      return nullptr;
    };
    PageHandlersDeps pd;
    pd.window = window.get();
    pd.bridge = g.bridge.get();
    pd.state = &g.state;
    pd.settings = d.settings;
    pd.prompts = g.prompts.get();
    pd.sink = &g.sink;
    pd.list = [&g](int id) -> ObjectList* {
      return id == 104 ? g.list104.get() : id == 105 ? g.list105.get() : nullptr;
    };
    pd.createTabGroup401 = [&g]() -> TabGroup* {
      g.tab401.Create(*g.loader);
      return g.tab401.get();
    };
    rt->pages = std::make_unique<PageHandlers>(std::move(pd));
    // Fills the hooks in d, so it has to come before d is moved into the controller, whose
    // constructor already passes openPicker on.
    rt->pages->AddHooks(d.hooks);
    g.workerStops.push_back([rt] { rt->pages->JoinWorkers(); });
    SystemHandlersDeps sd;
    sd.window = window.get();
    sd.bridge = g.bridge.get();
    sd.state = &g.state;
    sd.settings = d.settings;
    sd.prompts = g.prompts.get();
    sd.sink = &g.sink;
    sd.opener = &rt->opener;
    sd.clock = &rt->clock;
    sd.restart = restart;
    sd.autostartPath = AutostartPath();
    sd.program = QCoreApplication::applicationFilePath();
    // Names the current config directory, so a start made with these arguments uses the same
    // folder.
    sd.programArgs = {QStringLiteral("--config-dir"), g.paths.configDir};
    rt->system = std::make_unique<SystemHandlers>(std::move(sd));
    rt->system->AddHooks(d.hooks);
    g.workerStops.push_back([rt] { rt->system->JoinWorkers(); });
    // The window is the QObject parent and deletes the controller. Both Attach calls come before
    // OnMainWindowCreated, because restoring the controls already calls hooks, restoreAutoRun for
    // one.
    auto* controller = new MainWindowController(*window, std::move(d));
    rt->controller = controller;
    rt->pages->Attach(controller);
    rt->system->Attach(controller);
    controller->OnMainWindowCreated();
    return window;
  };
  return hooks;
}

}  // namespace velquist
