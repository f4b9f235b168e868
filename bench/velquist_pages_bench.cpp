// The products page's contract list as a user with a full base database
// meets it: 20,000 contracts answered by the engine (the fake libOstrevin.so,
// so only Velquist's side is measured), list 104 of the real component
// library, offscreen. One fill = the query and its copy, 20,000 row texts,
// the one SetRows hand-over and the list's paint (a synchronous render of
// its frame). Target: under 200 ms in every one of 20 fills.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plotwick/object_list.h"
#include "Velquist/app/globals.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_factory.h"
#include "Velquist/pages/products_page_controller.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

namespace {

using Clock = std::chrono::steady_clock;

InstrumentRecord Contract(int i) {
  InstrumentRecord r{};
  const std::string product = "p" + std::to_string(i / 12);
  const std::string id = product + std::to_string(2601 + i % 12);
  std::strncpy(r.InstrumentID, id.c_str(), sizeof r.InstrumentID - 1);
  std::strncpy(r.ProductID, product.c_str(), sizeof r.ProductID - 1);
  std::strcpy(r.UnderlyingInstrID, "\xB4\xBF\xBC\xEE");  // 纯碱 in GBK
  std::strcpy(r.ExchangeID, "CZCE");
  std::strcpy(r.ExpireDate, "20260915");
  r.ProductClass = '1';
  r.IsTrading = '1';
  r.VolumeMultiple = 20;
  r.PriceTick = 1;
  r.LongMarginRatio = 0.12;
  r.ShortMarginRatio = 0.12;
  r.IsMainSecond = static_cast<uint8_t>(i % 12 == 8 ? 1 : i % 12 == 0 ? 2 : 0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velquist::testing::FakeEngineControl fake(VELQUIST_FAKE_ENGINE);
  if (!fake.ok()) {
    std::fprintf(stderr, "no fake engine at %s\n", VELQUIST_FAKE_ENGINE);
    return 1;
  }
  fake.reset();
  std::vector<InstrumentRecord> rows;
  for (int i = 0; i < 20000; ++i) rows.push_back(Contract(i));
  fake.setQueryAnswer("Instruments", static_cast<int>(rows.size()), rows.data(),
                      rows.size() * sizeof(InstrumentRecord));

  QTemporaryDir dir;
  velquist::ProgramPaths paths;
  paths.configDir = dir.path() + "/config";
  paths.dataHome = dir.path() + "/data";
  paths.lockFile = dir.path() + "/Velquist.lock";
  paths.engineLibrary = VELQUIST_FAKE_ENGINE;
  paths.plotwickLibrary = VELQUIST_REAL_PLOTWICK;
  velquist::MakePrivateDir(paths.configDir);
  auto globals = velquist::CreateGlobals(paths, std::make_unique<velquist::testing::ScriptedPrompts>());
  velquist::ProgramHooks hooks = velquist::MainWindowHooks();
  hooks.beforeInit(*globals);
  std::unique_ptr<QWidget> window = hooks.makeMainWindow(*globals);
  window->show();
  globals->tab100->SelectItem(3);  // the first visit fills once on its thread
  for (int i = 0; i < 50 && globals->list104->GetRowCount() != 20000; ++i) {
    app.processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto* main = static_cast<velquist::MainWindow*>(window.get());
  QWidget* frame = main->productsPage->contractsFrame;

  // The same work as a class choice on the GUI thread; the page's own
  // controller is reached through the class combo's handler.
  auto* combo = main->productsPage->contractClass;
  std::vector<double> ms;
  for (int run = 0; run < 20; ++run) {
    app.processEvents();
    const auto t0 = Clock::now();
    QMetaObject::invokeMethod(combo, "activated", Qt::DirectConnection, Q_ARG(int, 0));
    const QPixmap painted = frame->grab();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (globals->list104->GetRowCount() != 20000 || painted.isNull()) {
      std::fprintf(stderr, "list 104 holds %d rows\n", globals->list104->GetRowCount());
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("velquist_pages_bench: list 104, 20,000 contracts (query, rows, SetRows, paint), 20 fills\n");
  std::printf("  p50 %6.1f ms  max %6.1f ms   (target < 200 ms each)\n", ms[ms.size() / 2], ms.back());
  const bool ok = ms.back() < 200.0;
  velquist::ExitCleanup(*globals);
  window.reset();
  return ok ? 0 : 1;
}
