// The products page, the contract picker and the cache subscription with
// the real engine and component library against the simulated front (in
// this process): the downloads fill the lists with the front's reference
// data, the cache set lists the instruments the base database knows, and a
// contract of that set picked by exchange and product is subscribed and
// quoted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <string>
#include <vector>

#include "plotwick/object_list.h"
#include "plotwick/tab_group.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/settings.h"
#include "Velquist/testing/end_to_end_test_support.h"

namespace velquist {
namespace {

using testing::WaitFor;

QStringList Rows(ObjectList* list) {
  std::vector<std::string> rows;
  list->CopyRows(&rows);
  QStringList out;
  for (const std::string& r : rows) out << FromGbk(r);
  return out;
}

using PagesEndToEnd = testing::EndToEndTest;

TEST_F(PagesEndToEnd, DownloadsPickSubscribeAndCacheWithTheRealEngine) {
  WriteSettings({
      {"HQHOSTSim1", "0", "DQHQHOST"},
      {"TRADEHOSTSim1", "0", "TRADEHOST"},
      {"InvesterID", "000001", "TRADEHOST"},
      {"Password", "simnow", "TRADEHOST"},
      {"IsTradeToServer", "1"},
      {"IsAutoToServer", "1"},
      {"IsStartHttpService", "0"},  // port 9713 is not this test's
  });
  StartProgram();
  ProductsPage& pp = *w->productsPage;

  // Downloads wait for the trader login, then fill both lists (futures only).
  ASSERT_TRUE(WaitFor([&] { return pp.updateContracts->isEnabled(); }, 30000));
  g->tab100->SelectItem(3);
  pp.includeOptions->click();  // the downloads keep options too
  pp.updateExchanges->click();
  pp.updateProducts->click();
  pp.updateContracts->click();
  pp.includeOptions->click();
  auto chooseAll = [&] {
    pp.contractClass->setCurrentIndex(0);
    emit pp.contractClass->activated(0);
  };
  EXPECT_TRUE(WaitFor([&] {
    chooseAll();
    return g->list104->GetRowCount() == 129 && g->list105->GetRowCount() == 43;
  }, 30000)) << g->list104->GetRowCount() << " contracts, " << g->list105->GetRowCount() << " products";
  const QStringList contracts = Rows(g->list104.get());
  ASSERT_FALSE(contracts.filter("|cu2505|SHFE|cu|").isEmpty()) << contracts.join('\n').left(400).toStdString();
  EXPECT_TRUE(contracts.filter("|cu2505|").value(0).contains("普通@0"));
  // With options: the option contracts join at the next choice.
  pp.includeOptions->click();
  chooseAll();
  EXPECT_EQ(g->list104->GetRowCount(), 153);
  pp.includeOptions->click();
  chooseAll();
  EXPECT_EQ(g->list104->GetRowCount(), 129);

  // The cache set lists what the base database knows and sends it whole;
  // with caching of every subscribed code off, it is what the engine
  // processes.
  g->tab100->SelectItem(4);
  DataCentrePage& dc = *w->dataCentrePage;
  dc.cacheCodes->setText("cu2505,zn2505,xx999");
  dc.applyCache->click();
  ASSERT_EQ(dc.cacheList->count(), 2);
  EXPECT_EQ(dc.cacheList->item(0)->text(), QStringLiteral("铜[cu2505]"));
  EXPECT_EQ(dc.cacheList->item(1)->text(), QStringLiteral("锌[zn2505]"));

  // Pick cu2505 by exchange and product for the market page's list, then
  // subscribe it: its quote row comes.
  g->tab100->SelectItem(1);
  ASSERT_TRUE(WaitFor([&] { return g->state.MarketLoggedIn.load(); }, 30000));
  w->marketPage->customCodes->clear();
  w->marketPage->addCustom->click();
  QWidget* picker = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == QStringLiteral("选择合约")) picker = t;
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->isVisible());
  g->tab401->SelectItem(2);  // 上海期货
  auto* products = picker->findChild<QListWidget*>(QStringLiteral("列表框_品种"));
  auto* list = picker->findChild<QListWidget*>(QStringLiteral("选择列表框_合约"));
  ASSERT_EQ(products->count(), 10);
  const QList<QListWidgetItem*> cu = products->findItems(QStringLiteral(" 铜[cu]"), Qt::MatchExactly);
  ASSERT_EQ(cu.size(), 1);
  products->setCurrentItem(cu[0]);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("铜[cu2505]"));
  list->item(1)->setCheckState(Qt::Checked);
  picker->findChild<QPushButton*>(QStringLiteral("按钮_合约选择"))->click();
  ASSERT_TRUE(WaitFor([&] { return w->marketPage->customCodes->text() == "cu2505"; }, 10000))
      << w->marketPage->customCodes->text().toStdString();
  w->marketPage->subscribeButton->click();
  EXPECT_TRUE(WaitFor([&] { return !Rows(g->list103.get()).filter("@_cu2505").isEmpty(); }, 30000))
      << g->settings->ReadSetting("SubUserMarketCodes").toStdString() << " / "
      << w->marketPage->subscribed->toPlainText().toStdString() << " / " << Rows(g->list103.get()).join('\n').toStdString();
}

}  // namespace
}  // namespace velquist
