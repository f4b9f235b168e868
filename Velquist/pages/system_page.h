// Page 4 of the main window, "系统配置": the groups "基本配置" (start with
// the session, file log, on top, transparency), "无人值守(7*24)" (daily
// restarts and the unattended flags), "TCP共享数据服务" (TCP switch,
// notices, the data-centre test) and "HTTP共享数据服务" (HTTP switch, key,
// the request catalogue and its test address). SystemPageController gives
// the first two their behaviour, SharingController the other two.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace velquist {

class SystemPage : public QWidget {
 public:
  explicit SystemPage(QWidget* parent = nullptr);
  QGroupBox* basicGroup;         // 分组框2, 基本配置
  QCheckBox* autoRun;            // 选择框_开机自动启动
  QCheckBox* fileLog;            // 选择框_写出应用日志
  QCheckBox* onTop;              // 选择框_总在最前
  QSlider* opacity;              // 滑块条_透明度, 1-200
  QGroupBox* unattendedGroup;    // 分组框_无人值守
  QCheckBox* nightRestart;       // 选择框_夜盘自动启停
  QCheckBox* morningRestart;     // 选择框_早盘自动启停
  QCheckBox* autoSubscribe;      // 选择框_自动订阅合约
  QCheckBox* autoUpdateProducts; // 选择框_自动更新品种合约
  QCheckBox* autoUpdateMain;     // 选择框_自动更新主力次主力
  QGroupBox* tcpGroup;           // 分组框5, TCP共享数据服务
  QCheckBox* tcpService;         // 选择框_是否开启TCP数据服务
  QLineEdit* notice;             // 编辑框_客户端消息文本
  QPushButton* sendNotice;       // 按钮_发送消息
  QComboBox* dataCentres;        // 组合框_数据中心前置
  QLineEdit* testCode;           // 编辑框_TCP测试合约代码
  QLineEdit* testDay;            // 编辑框_TCP测试交易日
  QPushButton* testDataCentre;   // 按钮_TCP数据测试
  QLabel* onlineUsers;           // 透明标签10
  QGroupBox* httpGroup;          // 分组框7, HTTP共享数据服务
  QCheckBox* httpService;        // 选择框_是否开启Http数据服务
  QLineEdit* httpKey;            // 编辑框_HTTP_Key
  QPushButton* resetKey;         // 按钮_HTTP_重置Key
  QComboBox* httpType;           // 组合框_HTTP_TYPE, the 24 request types
  QLabel* httpHelp;              // Http共享数据说明
  QLineEdit* httpCodes;          // 编辑框_HTTP_Codes
  QLineEdit* httpProducts;       // 编辑框_HTTP_Products
  QLineEdit* httpDay;            // 编辑框_HTTP_Tradeday
  QLineEdit* httpCount;          // 编辑框_HTTP_Count
  QLineEdit* httpExchanges;      // 编辑框_HTTP_Exchanges
  QCheckBox* httpOptions;        // 选择框_HTTP_是否期权
  QLabel* httpLink;              // 超级链接框_HTTPTEST: its URL as plain text
  QPushButton* httpOpen;         // 按钮_HTTP请求
};

}  // namespace velquist
