// The program's own wiring (CreateGlobals, MainWindowHooks) over the fake
// engine and the real component library: the products page, the data centre
// page, the contract picker and the confirmations as a person sees them,
// saved as PNG files in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "plotwick/object_list.h"
#include "plotwick/tab_group.h"
#include "Velquist/pages/pages_fixture.h"
#include "Velquist/testing/screens_fixture.h"

namespace velquist {
namespace {

using testing::Instrument;
using testing::Product;

// Runs the event loop until done() or 10 s (a loaded machine is slow, never
// this slow).
bool Until(const std::function<bool()>& done) {
  // The condition is tested before the clock, so one that already holds returns at once. Events
  // are processed between tries because results arrive through the event loop; the short sleep
  // keeps the wait from taking a whole core.
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Prepares the fake engine's reference data and the stored settings before the window is shown, so
// the pages meet them on their first visit.
class PageScreensTest : public testing::ScreensTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp leaves only that function; the macro makes this one
    // stop too.
    ASSERT_NO_FATAL_FAILURE(ScreensTest::SetUp());
    fake_.setQueryFiltering(1);
    // Eight contracts over five products, the row counts the test waits for. The last argument
    // marks four of them with 1: SA609, a2601, jm2701 and rb2601.
    std::vector<InstrumentRecord> contracts = {
        Instrument("SA605", "SA", "纯碱", "CZCE", 2), Instrument("SA609", "SA", "纯碱", "CZCE", 1),
        Instrument("SA701", "SA", "纯碱", "CZCE"),    Instrument("a2601", "a", "豆一", "DCE", 1),
        Instrument("a2605", "a", "豆一", "DCE", 2),   Instrument("jm2701", "jm", "焦煤", "DCE", 1),
        Instrument("rb2601", "rb", "螺纹钢", "SHFE", 1), Instrument("ta2601", "TA", "PTA", "CZCE")};
    std::vector<ProductRecord> products = {Product("SA", "纯碱", "CZCE"), Product("TA", "PTA", "CZCE"),
                                           Product("a", "豆一", "DCE"), Product("jm", "焦煤", "DCE"),
                                           Product("rb", "螺纹钢", "SHFE")};
    fake_.setQueryAnswer("Instruments", static_cast<int>(contracts.size()), contracts.data(),
                         contracts.size() * sizeof(InstrumentRecord));
    fake_.setQueryAnswer("Products", static_cast<int>(products.size()), products.data(),
                         products.size() * sizeof(ProductRecord));
    // Names the same four contracts that are marked 1 above; keep the two in step.
    fake_.setText("GetMainContracts", "SA609,a2601,jm2701,rb2601");

    ASSERT_NO_FATAL_FAILURE(OpenGlobals("screens-key-01"));
    // Written before ShowWindow(). The four main contracts and the two codes stored here do not
    // overlap, which makes the 4 + 2 = 6 entries expected in the cache list.
    globals_->settings->WriteSetting("IsSubMainCache", "1");
    globals_->settings->WriteSetting("SubUserCacheCodes", "ta2601,SA701");
    ShowWindow();
  }
  // Builds the question itself and uses show(), which returns at once; exec() would block until
  // somebody answered. The buttons are relabelled so the picture does not depend on Qt's
  // translation.
  void SaveQuestion(const QString& text, const QString& name) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示："), text, QMessageBox::Yes | QMessageBox::No,
                    window_.get());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.show();
    Save(&box, name);
  }
};

TEST_F(PageScreensTest, ProductsDataCentreAndPicker) {
  // The first visit to this tab starts the fill, whose rows arrive later, hence the wait for both
  // counts.
  globals_->tab100->SelectItem(3);
  ASSERT_TRUE(Until([&] { return globals_->list104->GetRowCount() == 8 && globals_->list105->GetRowCount() == 5; }));
  Save(window_.get(), "products_page");

  globals_->tab100->SelectItem(4);
  W().dataCentrePage->applyCache->click();
  ASSERT_EQ(W().dataCentrePage->cacheList->count(), 6);
  Save(window_.get(), "data_centre_page");

  // The picker over the real tab bar, opened from the cache group; its
  // answer travels through the program's sink to the cache box.
  W().dataCentrePage->addCache->click();
  // The picker is a window of its own, so it is searched among the top-level widgets by its object
  // name.
  QWidget* picker = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("选择合约")) picker = w;
  ASSERT_TRUE(picker);
  ASSERT_TRUE(globals_->tab401->IsCreated());
  // Shows the two contracts of product a, so item 1 below is a2605.
  globals_->tab401->SelectItem(3);
  auto* contracts = picker->findChild<QListWidget*>(QStringLiteral("选择列表框_合约"));
  ASSERT_TRUE(contracts);
  ASSERT_EQ(contracts->count(), 2);
  contracts->item(1)->setCheckState(Qt::Checked);
  Save(picker, "contract_picker");
  picker->findChild<QPushButton*>(QStringLiteral("按钮_合约选择"))->click();
  // The leading comma shows that the code was appended to what the box already held. The wait is
  // needed because the answer passes through the sink.
  ASSERT_TRUE(Until([&] { return W().dataCentrePage->cacheCodes->text().endsWith(",a2605"); }))
      << W().dataCentrePage->cacheCodes->text().toStdString();

  // These questions are only drawn and saved; no update runs and no mode changes.
  SaveQuestion(QStringLiteral("您是否确定现在更新品种夜盘状态？\r\n"
                              "提示1：有效的更新品种夜盘时间是夜盘开始后至早盘开始前（21：00-8：00）；\r\n"
                              "提示2：更新主力与次主力之前请订阅全部合约行情！"),
               "confirm_night_products");
  SaveQuestion(QStringLiteral("您是否确定现在更新主力与次主力合约状态？\r\n"
                              "提示1：有效的更新主力与次主力合约时间是下午收盘至夜盘初始行情之间（15：30-19：30）；\r\n"
                              "提示2：更新主力与次主力之前请订阅全部合约行情！"),
               "confirm_main_contracts");
  SaveQuestion(QStringLiteral("您是否确定改变当前的Tick数据缓存模式？\r\n"
                              "全量模式：缓存全部的行情数据，包括委托变化，适用于行情回放。\r\n"
                              "成交模式：只缓存成交量发生变化的行情数据，适用于量化交易。"),
               "confirm_tick_full_mode");
}

}  // namespace
}  // namespace velquist
