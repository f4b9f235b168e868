/*
 * Lays out the data centre page as three group boxes, one below the other, at fixed pixel
 * positions. It sets captions and a few widget properties but connects no signals and reads no
 * settings; DataCentreController attaches the behaviour of the first two groups through the public
 * pointers. Those pointers are assigned in the constructor, so a controller can be built only
 * after the page.
 */
#include "Velquist/pages/data_centre_page.h"

#include <QLabel>

#include "Velquist/pages/page_controls.h"

namespace velquist {

namespace {

// The parent owns the label, so callers may ignore the returned pointer. The rectangle is relative
// to that parent.
QLabel* Caption(QWidget* parent, const QString& text, const QRect& r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
  return l;
}

}  // namespace

// The groups are stacked with gaps of 2: the first ends at 2 + 142 = 144 and the next starts at
// 146, which ends at 342 before the third at 344. Making one taller means moving those below it.
DataCentrePage::DataCentrePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("数据中心"));

  // Positions inside a group count from its own corner. The first row is nearly full: its last box
  // ends at 636 + 80 = 716 of 720, so a longer caption needs the row rearranged.
  QGroupBox* w = writeGroup = PlaceControl<QGroupBox>(this, "分组框1", QRect(3, 2, 720, 142));
  w->setTitle(QStringLiteral("数据写出"));
  Caption(w, QStringLiteral("选择写出类型："), QRect(10, 22, 96, 22));
  tickCache = PlaceControl<QCheckBox>(w, "选择框_是否Tick缓存", QStringLiteral("Tick数据（限流200只）"),
                                      QRect(106, 22, 160, 22));
  sec5Cache = PlaceControl<QCheckBox>(w, "选择框_是否Sec5缓存", QStringLiteral("五秒K线"), QRect(270, 22, 80, 22));
  min1Cache = PlaceControl<QCheckBox>(w, "选择框_是否Min1K缓存", QStringLiteral("一分钟K线"), QRect(354, 22, 90, 22));
  min5Cache = PlaceControl<QCheckBox>(w, "选择框_是否Min5K缓存", QStringLiteral("五分钟K线"), QRect(448, 22, 90, 22));
  dayCache = PlaceControl<QCheckBox>(w, "选择框_是否DayK缓存", QStringLiteral("日K线缓存"), QRect(542, 22, 90, 22));
  marketCache = PlaceControl<QCheckBox>(w, "选择框_是否盘口缓存", QStringLiteral("缓存盘口"), QRect(636, 22, 80, 22));
  Caption(w, QStringLiteral("配置Tick写出："), QRect(10, 50, 96, 22));
  tickFullMode = PlaceControl<QCheckBox>(w, "选择框_Tick数据全量缓存", QStringLiteral("Tick全量(含委托）缓存"),
                                         QRect(106, 50, 170, 22));
  Caption(w, QStringLiteral("设置Tick缓存时长，调整IO写频率（秒）："), QRect(290, 50, 262, 22));
  // No validator is set; DataCentreController::IntervalOf turns the text into a number and limits
  // it to 60.
  tickSeconds = PlaceControl<QLineEdit>(w, "编辑框_Tick缓存间隔秒数", QRect(552, 50, 60, 22));
  Caption(w, QStringLiteral("K线刷新时长："), QRect(10, 78, 96, 22));
  klineSeconds = PlaceControl<QLineEdit>(w, "编辑框_Kline刷新周期", QRect(106, 78, 60, 22));
  klineSeconds->setToolTip(QStringLiteral("（单位：秒）设置未闭合K线定时刷新的间隔时间。"));
  Caption(w, QStringLiteral("（单位：秒）设置未闭合K线定时刷新的间隔时间。"), QRect(172, 78, 400, 22));
  Caption(w, QStringLiteral("期货数据目录："), QRect(10, 108, 96, 24));
  dataPath = PlaceControl<QLineEdit>(w, "编辑框_数据目录", QRect(106, 108, 512, 24));
  dataPath->setReadOnly(true);  // chosen through the folder button, checked there
  // Fields end at 618 and buttons start at 626 in each group, which keeps the right-hand column
  // aligned.
  chooseDataPath = PlaceControl<QPushButton>(w, "按钮_指定数据目录", QStringLiteral("指定目录"),
                                             QRect(626, 107, 84, 26));

  QGroupBox* c = cacheGroup = PlaceControl<QGroupBox>(this, "分组框6", QRect(3, 146, 720, 196));
  c->setTitle(QStringLiteral("订阅缓存"));
  Caption(c, QStringLiteral("分类订阅的缓存："), QRect(10, 22, 110, 22));
  cacheMain = PlaceControl<QCheckBox>(c, "选择框_订阅主力缓存", QStringLiteral("主力合约"), QRect(120, 22, 90, 22));
  cacheSecond = PlaceControl<QCheckBox>(c, "选择框_订阅次主力缓存", QStringLiteral("次主力合约"), QRect(214, 22, 100, 22));
  cacheAll = PlaceControl<QCheckBox>(c, "选择框_订阅全部缓存", QStringLiteral("全部合约"), QRect(318, 22, 90, 22));
  autoCache = PlaceControl<QCheckBox>(c, "选择框_自动订阅缓存合约", QStringLiteral("自动订阅数据缓存"),
                                      QRect(470, 22, 140, 22));
  Caption(c, QStringLiteral("自定义订阅缓存："), QRect(10, 50, 110, 24));
  // Editable by hand, unlike the data path, and also filled by the contract picker.
  cacheCodes = PlaceControl<QLineEdit>(c, "编辑框_订阅自定义缓存合约", QRect(120, 50, 498, 24));
  applyCache = PlaceControl<QPushButton>(c, "按钮_订阅缓存", QStringLiteral("订阅缓存"), QRect(626, 49, 84, 26));
  // Filled by ApplyCacheSubscription; its check marks choose the codes that removeCache takes out
  // of cacheCodes.
  cacheList = PlaceControl<QListWidget>(c, "选择列表框_已订阅缓存合约列表", QRect(10, 80, 608, 108));
  addCache = PlaceControl<QPushButton>(c, "按钮_添加缓存合约", QStringLiteral("添加合约"), QRect(626, 82, 84, 26));
  removeCache = PlaceControl<QPushButton>(c, "按钮_删除缓存合约", QStringLiteral("删除合约"), QRect(626, 114, 84, 26));

  QGroupBox* t = tdxGroup = PlaceControl<QGroupBox>(this, "分组框3", QRect(3, 344, 720, 118));
  t->setTitle(QStringLiteral("通达信K线"));
  Caption(t, QStringLiteral("本地通达信期货目录："), QRect(10, 24, 130, 24));
  tdxPath = PlaceControl<QLineEdit>(t, "编辑框_通达信目录", QRect(140, 24, 478, 24));
  // This is real text and not a placeholder, so text() returns it until something replaces it.
  tdxPath->setText(QStringLiteral("浏览本地通达信软件目录"));
  browseTdx = PlaceControl<QPushButton>(t, "按钮_浏览目录", QStringLiteral("浏览…"), QRect(626, 23, 84, 26));
  tdxDay = PlaceControl<QCheckBox>(t, "选择框_日K线同步", QStringLiteral("日K线"), QRect(140, 56, 70, 22));
  tdxMin1 = PlaceControl<QCheckBox>(t, "选择框_Min1K线同步", QStringLiteral("Min1K线"), QRect(214, 56, 84, 22));
  tdxMin5 = PlaceControl<QCheckBox>(t, "选择框_Min5K线同步", QStringLiteral("Min5K线"), QRect(300, 56, 84, 22));
  tdxSync = PlaceControl<QPushButton>(t, "按钮_同步通达信K线", QStringLiteral("同步通达信K线"), QRect(600, 54, 110, 26));
  tdxProgress = new QLabel(t);
  // Fills the space between the last check box, which ends at 384, and the button at 600; it
  // starts out empty.
  tdxProgress->setGeometry(388, 56, 206, 22);
  // By default a label guesses the format and would render text that looks like markup; this shows
  // it literally.
  tdxProgress->setTextFormat(Qt::PlainText);
  tdxNote = new QLabel(QStringLiteral("    QVAPI接口K线数据包含了周期成家额、持仓增减和交易频次，而对于通达信的K线数据是缺失的，"
                                      "故如若需要持仓增减和交易频次的量化，请慎重同步通达信K线"), t);
  tdxNote->setGeometry(10, 82, 700, 32);
  // The note is longer than one line, and the height of 32 leaves room for the wrapped text above
  // the group's lower edge.
  tdxNote->setWordWrap(true);
  tdxNote->setStyleSheet(QStringLiteral("color: rgb(128,128,128);"));
}

}  // namespace velquist
