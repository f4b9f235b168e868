// Page 3 of the main window, "数据中心": the groups "数据写出" (storage
// options, tick mode, flush intervals, data directory), "订阅缓存" (the
// cache-instrument set) and "通达信K线" (the TDX import). The first two get
// their behaviour from DataCentreController; the TDX group from the
// sharing page's handlers.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace velquist {

class DataCentrePage : public QWidget {
 public:
  explicit DataCentrePage(QWidget* parent = nullptr);
  QGroupBox* writeGroup;         // 分组框1, 数据写出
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
  QGroupBox* cacheGroup;         // 分组框6, 订阅缓存
  QCheckBox* cacheMain;          // 选择框_订阅主力缓存
  QCheckBox* cacheSecond;        // 选择框_订阅次主力缓存
  QCheckBox* cacheAll;           // 选择框_订阅全部缓存
  QLineEdit* cacheCodes;         // 编辑框_订阅自定义缓存合约
  QCheckBox* autoCache;          // 选择框_自动订阅缓存合约
  QPushButton* applyCache;       // 按钮_订阅缓存
  QPushButton* addCache;         // 按钮_添加缓存合约
  QPushButton* removeCache;      // 按钮_删除缓存合约
  QListWidget* cacheList;        // 选择列表框_已订阅缓存合约列表
  QGroupBox* tdxGroup;           // 分组框3, 通达信K线
  QLineEdit* tdxPath;            // 编辑框_通达信目录
  QPushButton* browseTdx;        // 按钮_浏览目录
  QCheckBox* tdxDay;             // 选择框_日K线同步
  QCheckBox* tdxMin1;            // 选择框_Min1K线同步
  QCheckBox* tdxMin5;            // 选择框_Min5K线同步
  QPushButton* tdxSync;          // 按钮_同步通达信K线
  QLabel* tdxProgress;           // the engine's latest import line
  QLabel* tdxNote;               // what imported bars lack
};

}  // namespace velquist
