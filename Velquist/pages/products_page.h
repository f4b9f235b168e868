// Page 2 of the main window, "品种合约": the class combo, the update and
// download buttons, the include-options box and the frames of the product
// list (105) and the contract list (104). ProductsPageController gives the
// controls their behaviour.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QWidget>

namespace velquist {

class ProductsPage : public QWidget {
 public:
  explicit ProductsPage(QWidget* parent = nullptr);
  QComboBox* contractClass;      // 组合框_合约品种, item data 0-3
  QPushButton* updateMain;       // 按钮_更新主次合约
  QPushButton* updateNight;      // 按钮_刷新夜盘品种
  QCheckBox* includeOptions;     // 选择框_全局包含期权
  QPushButton* updateExchanges;  // 按钮_更新交易所 (disabled until the trader login)
  QPushButton* updateProducts;   // 按钮_更新品种
  QPushButton* updateContracts;  // 按钮_更新合约
  QFrame* productsFrame;         // 外形框_品种信息, parent of list 105
  QFrame* contractsFrame;        // 外形框_合约信息, parent of list 104
};

}  // namespace velquist
