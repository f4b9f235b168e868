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
