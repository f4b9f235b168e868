// The market service page (page 0, "行情服务"): fronts, account, connection,
// subscription choices and the frame of the subscribed-quotes list. Only the
// controls; MarketPageController gives them their behaviour.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace velquist {

class MarketServicePage : public QWidget {
 public:
  explicit MarketServicePage(QWidget* parent = nullptr);

  // 分组框_服务配置 "接口配置"
  QGroupBox* serviceGroup;
  QComboBox* marketFront;       // 组合框_行情主站前置
  QComboBox* tradeFront;        // 组合框_交易主站前置
  QLineEdit* account;           // 编辑框_交易账户
  QLineEdit* password;          // 编辑框_交易密码 (masked)
  QCheckBox* connectTrade;      // 选择框_连接交易服务
  QCheckBox* autoConnect;       // 选择框_是否自动连接
  QPushButton* connectButton;   // 按钮_连接服务器

  // 分组框_订阅合约管理 "订阅行情"
  QGroupBox* subscribeGroup;
  QCheckBox* subscribeMain;     // 选择框_订阅主力行情
  QCheckBox* subscribeSecond;   // 选择框_订阅次主力行情
  QCheckBox* subscribeAll;      // 选择框_订阅全部行情
  QCheckBox* syncToCache;       // 选择框_订阅行情同步缓存
  QLineEdit* customCodes;       // 编辑框_订阅行情合约标识
  QPushButton* addCustom;       // 按钮_添加自定义合约
  QPlainTextEdit* subscribed;   // 编辑框_已订阅合约 (read-only)
  QPushButton* unsubscribe;     // 按钮_行情退订 (its tag: property "tag")
  QPushButton* subscribeButton; // 按钮_订阅行情

  QFrame* quotesFrame;          // 外形框_订阅行情, parent of list 103
};

}  // namespace velquist
