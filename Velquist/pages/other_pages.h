// The controls of the products, data-centre, system-configuration and about
// pages. The first three carry the controls that the main window restores
// and reads at start; their handlers belong to the pages' own controllers,
// which also give them their final arrangement.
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

// Page 2, "品种合约".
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

// Page 3, "数据中心".
class DataCentrePage : public QWidget {
 public:
  explicit DataCentrePage(QWidget* parent = nullptr);
  QCheckBox* tickCache;          // 选择框_是否Tick缓存
  QCheckBox* sec5Cache;          // 选择框_是否Sec5缓存
  QCheckBox* min1Cache;          // 选择框_是否Min1K缓存
  QCheckBox* min5Cache;          // 选择框_是否Min5K缓存
  QCheckBox* dayCache;           // 选择框_是否DayK缓存
  QCheckBox* marketCache;        // 选择框_是否盘口缓存
  QCheckBox* tickFullMode;       // 选择框_Tick数据全量缓存
  QLineEdit* tickSeconds;        // 编辑框_Tick缓存间隔秒数
  QLineEdit* klineSeconds;       // 编辑框_Kline刷新周期
  QLineEdit* dataPath;           // 编辑框_数据目录
  QPushButton* chooseDataPath;   // 按钮_指定数据目录
  QCheckBox* cacheMain;          // 选择框_订阅主力缓存
  QCheckBox* cacheSecond;        // 选择框_订阅次主力缓存
  QCheckBox* cacheAll;           // 选择框_订阅全部缓存
  QLineEdit* cacheCodes;         // 编辑框_订阅自定义缓存合约
  QCheckBox* autoCache;          // 选择框_自动订阅缓存合约
  QPushButton* applyCache;       // 按钮_订阅缓存
  QPushButton* addCache;         // 按钮_添加缓存合约
  QPushButton* removeCache;      // 按钮_删除缓存合约
  QListWidget* cacheList;        // 选择列表框_已订阅缓存合约列表
  QLineEdit* tdxPath;            // 编辑框_通达信目录
  QPushButton* browseTdx;        // 按钮_浏览目录
  QCheckBox* tdxDay;             // 选择框_日K线同步
  QCheckBox* tdxMin1;            // 选择框_Min1K线同步
  QCheckBox* tdxMin5;            // 选择框_Min5K线同步
  QPushButton* tdxSync;          // 按钮_同步通达信K线
};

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
