/*
 * Builds the products page as a fixed layout: a row of controls on top, then one frame for the
 * products and one for the contracts. It only creates and places widgets and connects no signals;
 * the members and object names are how other code reaches them.
 */
#include "Velquist/pages/products_page.h"

#include <QLabel>

#include "Velquist/pages/page_controls.h"

namespace velquist {

ProductsPage::ProductsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("品种合约"));
  auto* caption = new QLabel(QStringLiteral("合约类别："), this);
  caption->setGeometry(4, 6, 64, 24);
  contractClass = PlaceControl<QComboBox>(this, "组合框_合约品种", QRect(68, 6, 80, 24));
  const char* items[] = {"全部", "主力", "次主力", "夜盘"};
  // Each entry carries its index as item data, so the choice can be read without comparing
  // captions: 全部 is 0 and 夜盘 is 3. The bound 4 must follow the array.
  for (int i = 0; i < 4; ++i) contractClass->addItem(QString::fromUtf8(items[i]), i);
  updateMain = PlaceControl<QPushButton>(this, "按钮_更新主次合约", QStringLiteral("更新主次合约"),
                                         QRect(156, 5, 90, 26));
  // The object name says 刷新 while the caption says 更新, so a search by name has to use the former.
  updateNight = PlaceControl<QPushButton>(this, "按钮_刷新夜盘品种", QStringLiteral("更新夜盘品种"),
                                          QRect(250, 5, 90, 26));
  includeOptions = PlaceControl<QCheckBox>(this, "选择框_全局包含期权", QStringLiteral("全局包含期权"),
                                           QRect(348, 6, 100, 24));
  updateExchanges = PlaceControl<QPushButton>(this, "按钮_更新交易所", QStringLiteral("更新交易所"),
                                              QRect(452, 5, 86, 26));
  updateProducts = PlaceControl<QPushButton>(this, "按钮_更新品种", QStringLiteral("更新品种"),
                                             QRect(542, 5, 86, 26));
  updateContracts = PlaceControl<QPushButton>(this, "按钮_更新合约", QStringLiteral("更新合约"),
                                              QRect(632, 5, 86, 26));
  // The downloads need the trader front: enabled at its first login.
  for (QPushButton* b : {updateExchanges, updateProducts, updateContracts}) b->setEnabled(false);
  // Ends at y = 206, just above the caption at 208; the contracts frame starts at 232. A change in
  // height has to move both.
  productsFrame = PlaceControl<QFrame>(this, "外形框_品种信息", QRect(2, 36, 720, 170));
  auto* search = new QLabel(QStringLiteral("检索合约列表："), this);
  search->setGeometry(4, 208, 200, 22);
  contractsFrame = PlaceControl<QFrame>(this, "外形框_合约信息", QRect(2, 232, 720, 230));
}

}  // namespace velquist
