// The data query page (page 1, "数据查询"): the frame of the query-kind bar
// (tab bar 101), one row of inputs per query kind in 选择夹_数据查询, the
// JSON box and the frame of the result list (list 102). Only the controls;
// QueryPageController gives them their behaviour.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

namespace velquist {

class DataQueryPage : public QWidget {
 public:
  explicit DataQueryPage(QWidget* parent = nullptr);

  QFrame* navFrame;              // 容器_查询数据导航, parent of tab bar 101
  QStackedWidget* kinds;         // 选择夹_数据查询, page kind - 1
  QPlainTextEdit* json;          // 超级编辑框_JSON输出
  QFrame* listFrame;             // 外形框_数据查询列表, parent of list 102

  // Kind 1
  QLineEdit* marketCodes;        // 编辑框_查询行情合约标识串
  QPushButton* queryMarket;      // 按钮_查询行情缓存
  // Kind 2
  QLineEdit* tickCode;           // 编辑框_查询Tick合约标识
  QLineEdit* tickDay;            // 编辑框_查询Tick历史日期
  QLineEdit* tickCount;          // 编辑框_查询Tick记录数
  QPushButton* queryTicks;       // 按钮_查询Tick数据
  // Kind 3
  QLineEdit* minCode;            // 编辑框_查询分时合约标识
  QLineEdit* minDay;             // 编辑框_查询分时历史日期
  QLineEdit* minCount;           // 编辑框_查询分时记录数
  QPushButton* queryMinutes;     // 按钮_查询分时数据
  // Kind 4
  QLineEdit* klineCode;          // 编辑框_查询K线合约标识
  QComboBox* klinePeriod;        // 组合框_查询K线周期标记, item data 1-4
  QLabel* klineDayLabel;         // 标签_查询K线日期
  QLineEdit* klineDay;           // 编辑框_查询K线日期
  QLineEdit* klineCount;         // 编辑框_查询K线记录数
  QPushButton* queryKlines;      // 按钮_查询K线数据
  // Kind 5
  QLineEdit* exchanges;          // 编辑框_查询交易所标识串
  QPushButton* queryExchanges;   // 按钮_查询交易所
  // Kind 6
  QLineEdit* productExchanges;   // 编辑框_查询品种交易所代码
  QLineEdit* productProducts;    // 编辑框_查询品种品种代码
  QPushButton* queryProducts;    // 按钮_查询品种
  // Kind 7
  QLineEdit* instrumentExchanges;  // 编辑框_查询合约市场代码
  QLineEdit* instrumentProducts;   // 编辑框_查询合约品种代码
  QLineEdit* instrumentCodes;      // 编辑框_查询合约合约代码
  QPushButton* queryInstruments;   // 按钮_查询合约
};

}  // namespace velquist
