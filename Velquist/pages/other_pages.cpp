#include "Velquist/pages/other_pages.h"

#include <QGridLayout>
#include <QGroupBox>

#include "Velquist/pages/page_controls.h"

namespace velquist {

namespace {

// A captioned group whose controls sit on a grid.
class Group {
 public:
  Group(QWidget* page, const char* name, const QString& title, const QRect& r)
      : box_(PlaceControl<QGroupBox>(page, name, r)), grid_(new QGridLayout(box_)) {
    box_->setTitle(title);
    grid_->setContentsMargins(8, 4, 8, 4);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(2);
  }
  template <class W>
  W* Add(const char* name, int row, int col, int span = 1) {
    W* w = new W(box_);
    w->setObjectName(QString::fromUtf8(name));
    grid_->addWidget(w, row, col, 1, span);
    return w;
  }
  template <class W>
  W* Add(const char* name, const QString& text, int row, int col, int span = 1) {
    W* w = Add<W>(name, row, col, span);
    w->setText(text);
    return w;
  }
  void Caption(const QString& text, int row, int col, int span = 1) {
    grid_->addWidget(new QLabel(text, box_), row, col, 1, span);
  }
  QGroupBox* box() { return box_; }

 private:
  QGroupBox* box_;
  QGridLayout* grid_;
};

}  // namespace

ProductsPage::ProductsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("品种合约"));
  auto* caption = new QLabel(QStringLiteral("合约类别："), this);
  caption->setGeometry(4, 6, 64, 24);
  contractClass = PlaceControl<QComboBox>(this, "组合框_合约品种", QRect(68, 6, 80, 24));
  const char* items[] = {"全部", "主力", "次主力", "夜盘"};
  for (int i = 0; i < 4; ++i) contractClass->addItem(QString::fromUtf8(items[i]), i);
  updateMain = PlaceControl<QPushButton>(this, "按钮_更新主次合约", QStringLiteral("更新主次合约"),
                                         QRect(156, 5, 90, 26));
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
  for (QPushButton* b : {updateExchanges, updateProducts, updateContracts}) b->setEnabled(false);
  productsFrame = PlaceControl<QFrame>(this, "外形框_品种信息", QRect(2, 36, 720, 170));
  auto* search = new QLabel(QStringLiteral("检索合约列表："), this);
  search->setGeometry(4, 208, 200, 22);
  contractsFrame = PlaceControl<QFrame>(this, "外形框_合约信息", QRect(2, 232, 720, 230));
}

DataCentrePage::DataCentrePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("数据中心"));
  Group w(this, "分组框1", QStringLiteral("数据写出"), QRect(3, 4, 720, 150));
  tickCache = w.Add<QCheckBox>("选择框_是否Tick缓存", QStringLiteral("Tick数据（限流200只）"), 0, 0, 2);
  sec5Cache = w.Add<QCheckBox>("选择框_是否Sec5缓存", QStringLiteral("五秒K线"), 0, 2);
  min1Cache = w.Add<QCheckBox>("选择框_是否Min1K缓存", QStringLiteral("一分钟K线"), 0, 3);
  min5Cache = w.Add<QCheckBox>("选择框_是否Min5K缓存", QStringLiteral("五分钟K线"), 0, 4);
  dayCache = w.Add<QCheckBox>("选择框_是否DayK缓存", QStringLiteral("日K线缓存"), 0, 5);
  marketCache = w.Add<QCheckBox>("选择框_是否盘口缓存", QStringLiteral("缓存盘口"), 1, 0);
  tickFullMode = w.Add<QCheckBox>("选择框_Tick数据全量缓存", QStringLiteral("Tick全量(含委托）缓存"), 1, 1, 2);
  w.Caption(QStringLiteral("设置Tick缓存时长，调整IO写频率（秒）："), 2, 0, 3);
  tickSeconds = w.Add<QLineEdit>("编辑框_Tick缓存间隔秒数", 2, 3);
  w.Caption(QStringLiteral("K线刷新时长："), 3, 0);
  klineSeconds = w.Add<QLineEdit>("编辑框_Kline刷新周期", 3, 1);
  klineSeconds->setToolTip(QStringLiteral("（单位：秒）设置未闭合K线定时刷新的间隔时间。"));
  w.Caption(QStringLiteral("（单位：秒）设置未闭合K线定时刷新的间隔时间。"), 3, 2, 4);
  w.Caption(QStringLiteral("期货数据目录："), 4, 0);
  dataPath = w.Add<QLineEdit>("编辑框_数据目录", 4, 1, 4);
  chooseDataPath = w.Add<QPushButton>("按钮_指定数据目录", QStringLiteral("指定目录"), 4, 5);

  Group c(this, "分组框6", QStringLiteral("订阅缓存"), QRect(3, 158, 720, 190));
  cacheMain = c.Add<QCheckBox>("选择框_订阅主力缓存", QStringLiteral("主力合约"), 0, 0);
  cacheSecond = c.Add<QCheckBox>("选择框_订阅次主力缓存", QStringLiteral("次主力合约"), 0, 1);
  cacheAll = c.Add<QCheckBox>("选择框_订阅全部缓存", QStringLiteral("全部合约"), 0, 2);
  autoCache = c.Add<QCheckBox>("选择框_自动订阅缓存合约", QStringLiteral("自动订阅数据缓存"), 0, 3);
  c.Caption(QStringLiteral("自定义订阅缓存："), 1, 0);
  cacheCodes = c.Add<QLineEdit>("编辑框_订阅自定义缓存合约", 1, 1, 3);
  applyCache = c.Add<QPushButton>("按钮_订阅缓存", QStringLiteral("订阅缓存"), 1, 4);
  addCache = c.Add<QPushButton>("按钮_添加缓存合约", QStringLiteral("添加合约"), 2, 4);
  removeCache = c.Add<QPushButton>("按钮_删除缓存合约", QStringLiteral("删除合约"), 3, 4);
  cacheList = c.Add<QListWidget>("选择列表框_已订阅缓存合约列表", 2, 0, 4);

  Group t(this, "分组框3", QStringLiteral("通达信K线"), QRect(3, 352, 720, 110));
  t.Caption(QStringLiteral("本地通达信期货目录："), 0, 0);
  tdxPath = t.Add<QLineEdit>("编辑框_通达信目录", 0, 1, 3);
  tdxPath->setText(QStringLiteral("浏览本地通达信软件目录"));
  browseTdx = t.Add<QPushButton>("按钮_浏览目录", QStringLiteral("浏览…"), 0, 4);
  tdxDay = t.Add<QCheckBox>("选择框_日K线同步", QStringLiteral("日K线"), 1, 1);
  tdxMin1 = t.Add<QCheckBox>("选择框_Min1K线同步", QStringLiteral("Min1K线"), 1, 2);
  tdxMin5 = t.Add<QCheckBox>("选择框_Min5K线同步", QStringLiteral("Min5K线"), 1, 3);
  tdxSync = t.Add<QPushButton>("按钮_同步通达信K线", QStringLiteral("同步通达信K线"), 1, 4);
}

SystemPage::SystemPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("系统配置"));
  Group b(this, "分组框2", QStringLiteral("基本配置"), QRect(3, 4, 356, 110));
  autoRun = b.Add<QCheckBox>("选择框_开机自动启动", QStringLiteral("开机自动启动"), 0, 0);
  fileLog = b.Add<QCheckBox>("选择框_写出应用日志", QStringLiteral("写数据中心日志"), 0, 1);
  onTop = b.Add<QCheckBox>("选择框_总在最前", QStringLiteral("窗口总在最前"), 1, 0);
  b.Caption(QStringLiteral("调节透明度："), 2, 0);
  opacity = b.Add<QSlider>("滑块条_透明度", 2, 1);
  opacity->setOrientation(Qt::Horizontal);
  opacity->setRange(1, 200);

  Group u(this, "分组框_无人值守", QStringLiteral("无人值守(7*24)"), QRect(364, 4, 358, 110));
  nightRestart = u.Add<QCheckBox>("选择框_夜盘自动启停", QStringLiteral("夜盘自动启停"), 0, 0);
  morningRestart = u.Add<QCheckBox>("选择框_早盘自动启停", QStringLiteral("早盘自动启停"), 0, 1);
  autoSubscribe = u.Add<QCheckBox>("选择框_自动订阅合约", QStringLiteral("自动订阅行情"), 1, 0);
  autoUpdateProducts = u.Add<QCheckBox>("选择框_自动更新品种合约", QStringLiteral("自动更新品种合约"), 1, 1);
  autoUpdateMain = u.Add<QCheckBox>("选择框_自动更新主力次主力",
                                    QStringLiteral("自动维护主力、次主力合约"), 2, 0, 2);

  Group s(this, "分组框5", QStringLiteral("TCP共享数据服务"), QRect(3, 118, 720, 110));
  tcpService = s.Add<QCheckBox>("选择框_是否开启TCP数据服务", QStringLiteral("TCP连接数据服务（端口：7445）"), 0, 0, 2);
  notice = s.Add<QLineEdit>("编辑框_客户端消息文本", 0, 2, 3);
  sendNotice = s.Add<QPushButton>("按钮_发送消息", QStringLiteral("发送通知"), 0, 5);
  s.Caption(QStringLiteral("QV数据前置地址："), 1, 0);
  dataCentres = s.Add<QComboBox>("组合框_数据中心前置", 1, 1, 2);
  dataCentres->setEditable(true);
  s.Caption(QStringLiteral("测试的合约代码："), 2, 0);
  testCode = s.Add<QLineEdit>("编辑框_TCP测试合约代码", 2, 1);
  s.Caption(QStringLiteral("测试的交易日："), 2, 2);
  testDay = s.Add<QLineEdit>("编辑框_TCP测试交易日", 2, 3);
  testDataCentre = s.Add<QPushButton>("按钮_TCP数据测试", QStringLiteral("测试数据"), 2, 5);

  Group h(this, "分组框7", QStringLiteral("HTTP共享数据服务"), QRect(3, 232, 720, 230));
  httpService = h.Add<QCheckBox>("选择框_是否开启Http数据服务", QStringLiteral("HTTP数据服务（端口：9713）"), 0, 0, 2);
  h.Caption(QStringLiteral("设置请求Key："), 0, 2);
  httpKey = h.Add<QLineEdit>("编辑框_HTTP_Key", 0, 3, 2);
  resetKey = h.Add<QPushButton>("按钮_HTTP_重置Key", QStringLiteral("重置Key"), 0, 5);
  h.Caption(QStringLiteral("请求类型："), 1, 0);
  httpType = h.Add<QComboBox>("组合框_HTTP_TYPE", 1, 1, 2);
  httpHelp = h.Add<QLabel>("Http共享数据说明", QStringLiteral("共享数据说明"), 1, 3, 3);
  h.Caption(QStringLiteral("合约标识串："), 2, 0);
  httpCodes = h.Add<QLineEdit>("编辑框_HTTP_Codes", 2, 1, 2);
  h.Caption(QStringLiteral("品种标识串："), 2, 3);
  httpProducts = h.Add<QLineEdit>("编辑框_HTTP_Products", 2, 4, 2);
  h.Caption(QStringLiteral("置交易日："), 3, 0);
  httpDay = h.Add<QLineEdit>("编辑框_HTTP_Tradeday", 3, 1);
  h.Caption(QStringLiteral("记录数："), 3, 2);
  httpCount = h.Add<QLineEdit>("编辑框_HTTP_Count", QStringLiteral("0"), 3, 3);
  httpOptions = h.Add<QCheckBox>("选择框_HTTP_是否期权", QStringLiteral("包括期权"), 3, 4);
  h.Caption(QStringLiteral("交易所标识串："), 4, 0);
  httpExchanges = h.Add<QLineEdit>("编辑框_HTTP_Exchanges", 4, 1, 2);
  httpLink = h.Add<QLabel>("超级链接框_HTTPTEST", QStringLiteral("http://127.0.0.1:9713/?type="), 5, 0, 5);
  httpOpen = h.Add<QPushButton>("按钮_HTTP请求", QStringLiteral("HTTP访问"), 5, 5);
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("关于系统"));
  auto* title = new QLabel(QStringLiteral("Velquist 期货数据中心"), this);
  QFont f = title->font();
  f.setPointSize(16);
  f.setBold(true);
  title->setFont(f);
  title->setGeometry(40, 40, 640, 40);
  tradingDay = PlaceControl<QLabel>(this, "当前交易日", QStringLiteral("当前交易日："), QRect(40, 110, 400, 24));
  const struct { const char* caption; const char* name; QLabel** out; } rows[] = {
      {"应用程序版本号：", "标签_应用程序版本号", &appVersion},
      {"内核QVAPI版本号：", "标签_QVAPI版本号", &engineVersion},
      {"CTP接口版本号：", "标签_CTP接口版本号", &ctpVersion},
  };
  int y = 150;
  for (const auto& r : rows) {
    auto* c = new QLabel(QString::fromUtf8(r.caption), this);
    c->setGeometry(40, y, 130, 24);
    *r.out = PlaceControl<QLabel>(this, r.name, QRect(172, y, 400, 24));
    y += 32;
  }
  ctpVersion->setText(QStringLiteral("CTP行情版本：V2025.10.31"));
}

}  // namespace velquist
