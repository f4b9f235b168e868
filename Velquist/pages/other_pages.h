// The controls of the system-configuration and about pages. The first
// carries controls that the main window restores and reads at start; its
// handlers belong to the page's own controller, which also gives them their
// final arrangement. (The products and data-centre pages have their own
// files.)
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace velquist {

// Page 4, "系统配置".
class SystemPage : public QWidget {
 public:
  explicit SystemPage(QWidget* parent = nullptr);
  QCheckBox* autoRun;            // 选择框_开机自动启动
  QCheckBox* fileLog;            // 选择框_写出应用日志
  QCheckBox* onTop;              // 选择框_总在最前
  QSlider* opacity;              // 滑块条_透明度, 1-200
  QCheckBox* nightRestart;       // 选择框_夜盘自动启停
  QCheckBox* morningRestart;     // 选择框_早盘自动启停
  QCheckBox* autoSubscribe;      // 选择框_自动订阅合约
  QCheckBox* autoUpdateProducts; // 选择框_自动更新品种合约
  QCheckBox* autoUpdateMain;     // 选择框_自动更新主力次主力
  QCheckBox* tcpService;         // 选择框_是否开启TCP数据服务
  QLineEdit* notice;             // 编辑框_客户端消息文本
  QPushButton* sendNotice;       // 按钮_发送消息
  QComboBox* dataCentres;        // 组合框_数据中心前置
  QLineEdit* testCode;           // 编辑框_TCP测试合约代码
  QLineEdit* testDay;            // 编辑框_TCP测试交易日
  QPushButton* testDataCentre;   // 按钮_TCP数据测试
  QCheckBox* httpService;        // 选择框_是否开启Http数据服务
  QLineEdit* httpKey;            // 编辑框_HTTP_Key
  QPushButton* resetKey;         // 按钮_HTTP_重置Key
  QComboBox* httpType;           // 组合框_HTTP_TYPE
  QLabel* httpHelp;              // Http共享数据说明
  QLineEdit* httpCodes;          // 编辑框_HTTP_Codes
  QLineEdit* httpProducts;       // 编辑框_HTTP_Products
  QLineEdit* httpDay;            // 编辑框_HTTP_Tradeday
  QLineEdit* httpCount;          // 编辑框_HTTP_Count
  QLineEdit* httpExchanges;      // 编辑框_HTTP_Exchanges
  QCheckBox* httpOptions;        // 选择框_HTTP_是否期权
  QLabel* httpLink;              // 超级链接框_HTTPTEST
  QPushButton* httpOpen;         // 按钮_HTTP请求
};

// Page 5, "关于系统": trading day and versions.
class AboutPage : public QWidget {
 public:
  explicit AboutPage(QWidget* parent = nullptr);
  QLabel* tradingDay;            // 当前交易日
  QLabel* appVersion;            // 标签_应用程序版本号
  QLabel* engineVersion;         // 标签_QVAPI版本号
  QLabel* ctpVersion;            // 标签_CTP接口版本号
};

}  // namespace velquist
