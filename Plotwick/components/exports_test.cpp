// libPlotwick.so as a host uses it: dlopen, the five exports, every kind
// made and destroyed through its table of operations, messages posted,
// objects destroyed, the library stopped.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <sstream>

#include "Plotwick/testing/gui_testing.h"
#include "ostrevin/records.h"
#include "plotwick/object_market.h"
#include "plotwick/plotwick.h"

namespace {

class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = ::dlopen(PLOTWICK_LIBRARY, RTLD_NOW | RTLD_NODELETE);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    create_ = reinterpret_cast<CreatePlotwickFn>(::dlsym(handle_, "Create_Plotwick"));
    stop_ = reinterpret_cast<StopPlotwickFn>(::dlsym(handle_, "Stop_Plotwick"));
    make_ = reinterpret_cast<NewCreateObjectFn>(::dlsym(handle_, "NewCreate_Object"));
    version_ = reinterpret_cast<GetPlotwickVersionFn>(::dlsym(handle_, "GetPlotwickVersion"));
    post_ = reinterpret_cast<PostPlotwickMessageFn>(::dlsym(handle_, "PostPlotwickMessage"));
  }
  void SetUp() override {
    ASSERT_TRUE(handle_ && create_ && stop_ && make_ && version_ && post_);
  }

  // Slots by index, as a proxy of another compiler would reach them.
  static void Slot0Destroy(PlotwickObject* o) {
    using Fn = void (*)(PlotwickObject*);
    reinterpret_cast<Fn>((*reinterpret_cast<void***>(o))[0])(o);
  }
  static PlotwickObject* Slot1Clone(PlotwickObject* o) {
    using Fn = PlotwickObject* (*)(PlotwickObject*);
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(o))[1])(o);
  }

  static inline void* handle_ = nullptr;
  static inline CreatePlotwickFn create_ = nullptr;
  static inline StopPlotwickFn stop_ = nullptr;
  static inline NewCreateObjectFn make_ = nullptr;
  static inline GetPlotwickVersionFn version_ = nullptr;
  static inline PostPlotwickMessageFn post_ = nullptr;
};

TEST_F(ExportsTest, OnlyTheFiveFunctionsAreExported) {
  // The frame's own functions stay inside (plotwick::ConstructKind,
  // plotwick::NewTabGroup).
  EXPECT_EQ(::dlsym(handle_, "_ZN8plotwick13ConstructKindERNS_14LibraryContextEi"), nullptr);
  EXPECT_EQ(::dlsym(handle_, "_ZN8plotwick11NewTabGroupERNS_14LibraryContextE"), nullptr);
  const std::string v = version_();
  EXPECT_NE(v.find("Plotwick"), std::string::npos);
  EXPECT_NE(v.find("1.0"), std::string::npos);
  EXPECT_EQ(version_(), version_());  // one static text
}

TEST_F(ExportsTest, EveryKindIsMadeReplacedAndDestroyedThroughItsSlots) {
  const int kinds[] = {kKindTabGroup, kKindObjectStatus, kKindObjectMarket, kKindObjectList,
                       kKindObjectAccount, kKindObjectMin, kKindObjectKline};
  for (int kind : kinds) {
    PlotwickObject* v = nullptr;
    make_(&v, kind);
    ASSERT_NE(v, nullptr) << kind;
    PlotwickObject* copy = Slot1Clone(v);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, v);
    Slot0Destroy(copy);
    Slot0Destroy(v);
  }
  // Unknown kinds leave the variable as it was; a null variable is ignored.
  PlotwickObject* v = nullptr;
  make_(&v, 200);
  make_(&v, 213);
  EXPECT_EQ(v, nullptr);
  make_(nullptr, kKindTabGroup);
  make_(&v, kKindTabGroup);
  PlotwickObject* first = v;
  make_(&v, 213);
  EXPECT_EQ(v, first);
  // 201 then 211: the first object is destroyed once (a second destroy
  // would be a double free under the sanitizers), the variable holds the new one.
  make_(&v, kKindObjectStatus);
  EXPECT_NE(v, first);
  v->Destroy();
}

TEST_F(ExportsTest, AHostStartsPostsAndStops) {
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "IF2501");
  EXPECT_EQ(stop_(), 1);  // before Create: nothing to stop
  EXPECT_EQ(post_(1, DispatchQuoteMessage, "IF2501", &q, sizeof q), 0);

  int offThread = -1;
  std::thread([&] { offThread = create_(0, "/tmp"); }).join();
  EXPECT_EQ(offThread, 0);  // only the GUI thread may start the library

  const int id = create_(0, nullptr);
  ASSERT_GT(id, 0);
  EXPECT_EQ(create_(0, ""), id);  // a second Create keeps the thread
  PlotwickObject* list = nullptr;
  make_(&list, kKindObjectList);
  for (int i = 0; i < 100; ++i) {
    QuoteSnapshot* heap = new QuoteSnapshot(q);
    EXPECT_EQ(post_(id, DispatchQuoteMessage, "IF2501", heap, sizeof *heap), 1);
    delete heap;  // copied at post
  }
  EXPECT_EQ(post_(id, DispatchQuoteMessage, "", &q, sizeof q), 0);
  EXPECT_EQ(post_(id, 12345, "IF2501", &q, sizeof q), 0);
  list->Destroy();
  EXPECT_EQ(stop_(), 1);
  EXPECT_EQ(post_(id, DispatchQuoteMessage, "IF2501", &q, sizeof q), 0);
  // The library starts again after a stop.
  const int again = create_(0, nullptr);
  EXPECT_GT(again, 0);
  EXPECT_EQ(post_(again, DispatchQuitMessage, nullptr, nullptr, 0), 1);
  EXPECT_EQ(stop_(), 1);
}

TEST_F(ExportsTest, PostedQuotesReachARegisteredPanelUntilItIsDestroyed) {
  // A host as a new user writes one: start with its config folder, make a
  // quote panel in its window, post quotes from another thread, destroy,
  // stop.
  QTemporaryDir config;
  QWidget window;
  window.resize(400, 500);
  window.show();
  const int id = create_(0, config.path().toLocal8Bit().constData());
  ASSERT_GT(id, 0);
  PlotwickObject* variable = nullptr;
  make_(&variable, kKindObjectMarket);
  auto* panel = static_cast<ObjectMarket*>(variable);
  MarketCreateArgs args;
  args.parent = &window;
  args.id = 7;
  args.code = "IF2501";
  args.mode = 2;
  ASSERT_TRUE(static_cast<bool>(panel->Create(args)));
  ASSERT_TRUE(panel->IsCreated());

  auto lastPrice = [&] {
    QuoteSnapshot q;
    std::memcpy(&q, reinterpret_cast<const void*>(panel->GetQuoteAddress()), sizeof q);
    return q.LastPrice;
  };
  std::thread poster([&] {
    QuoteSnapshot q{};
    std::strcpy(q.InstrumentID, "IF2501");
    std::strcpy(q.ExchangeID, "CFFEX");
    for (int i = 1; i <= 200; ++i) {
      q.LastPrice = 3800 + i;
      q.Volume = i;
      while (!post_(id, DispatchQuoteMessage, "IF2501", &q, sizeof q)) std::this_thread::yield();
    }
  });
  poster.join();
  ASSERT_TRUE(plotwick::testing::WaitFor([&] { return lastPrice() == 4000; }));
  plotwick::testing::WaitFor([&] { return false; }, 50);  // let the last redraw land
  plotwick::testing::SaveScreenshot(window.grab().toImage(), "exports_quote_panel");

  // The code was remembered in the host's config folder.
  std::ifstream ini((config.path() + "/Plotwick.ini").toStdString());
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("MarketCode7=IF2501"), std::string::npos) << text.str();

  variable->Destroy();
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "IF2501");
  EXPECT_EQ(post_(id, DispatchQuoteMessage, "IF2501", &q, sizeof q), 1);  // reaches nobody
  EXPECT_EQ(stop_(), 1);
  plotwick::testing::PumpEvents();
}

}  // namespace
