/*
 * Builds the system configuration page: four group boxes filled with controls at fixed pixel
 * positions. The constructor sets starting texts, ranges and states and keeps pointers in public
 * fields, but connects no signals; behaviour has to be attached from outside. Qt's parent
 * ownership frees the widgets along with the page.
 */
#include "Velquist/pages/system_page.h"

#include "Velquist/pages/http_catalogue.h"
#include "Velquist/pages/page_controls.h"

namespace velquist {

namespace {

// The rectangle is in page coordinates, while controls put inside the group use the group's own.
// The groups leave small gaps: the first ends at y = 4 + 110 = 114 and the TCP group starts at
// 118, ends at 228, and is followed by the HTTP group at 232.
QGroupBox* Group(QWidget* page, const char* name, const QString& title, const QRect& r) {
  auto* g = PlaceControl<QGroupBox>(page, name, r);
  g->setTitle(title);
  return g;
}

// The label belongs to its parent and no pointer is kept, so this suits texts that never change.
// Geometry is relative to the parent: QRect(10, 76, 84, 24) in a group placed at (3, 4) starts at
// (13, 80) on the page.
void Caption(QWidget* parent, const QString& text, const QRect& r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
}

}  // namespace

SystemPage::SystemPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("系统配置"));

  // The short local name is an alias for the public field, used as the parent of the controls that
  // follow; the other three groups do the same.
  QGroupBox* b = basicGroup = Group(this, "分组框2", QStringLiteral("基本配置"), QRect(3, 4, 356, 110));
  autoRun = PlaceControl<QCheckBox>(b, "选择框_开机自动启动", QStringLiteral("开机自动启动"), QRect(10, 22, 130, 22));
  fileLog = PlaceControl<QCheckBox>(b, "选择框_写出应用日志", QStringLiteral("写数据中心日志"), QRect(160, 22, 140, 22));
  onTop = PlaceControl<QCheckBox>(b, "选择框_总在最前", QStringLiteral("窗口总在最前"), QRect(10, 48, 130, 22));
  Caption(b, QStringLiteral("调节透明度："), QRect(10, 76, 84, 24));
  opacity = PlaceControl<QSlider>(b, "滑块条_透明度", QRect(96, 74, 248, 30));
  opacity->setOrientation(Qt::Horizontal);
  // The range has to come before any larger value is set, because QSlider clamps to its current
  // range, 0 to 99 by default. The minimum of 1 means the slider can never deliver 0.
  opacity->setRange(1, 200);
  opacity->setValue(1);
  opacity->setSingleStep(1);
  opacity->setPageStep(5);
  opacity->setTickInterval(20);
  opacity->setTickPosition(QSlider::TicksBelow);

  QGroupBox* u = unattendedGroup =
      Group(this, "分组框_无人值守", QStringLiteral("无人值守(7*24)"), QRect(364, 4, 358, 110));
  nightRestart = PlaceControl<QCheckBox>(u, "选择框_夜盘自动启停", QStringLiteral("夜盘自动启停"), QRect(10, 22, 120, 22));
  morningRestart = PlaceControl<QCheckBox>(u, "选择框_早盘自动启停", QStringLiteral("早盘自动启停"), QRect(130, 22, 120, 22));
  autoSubscribe = PlaceControl<QCheckBox>(u, "选择框_自动订阅合约", QStringLiteral("自动订阅行情"), QRect(250, 22, 104, 22));
  autoUpdateProducts =
      PlaceControl<QCheckBox>(u, "选择框_自动更新品种合约", QStringLiteral("自动更新品种合约"), QRect(10, 48, 150, 22));
  autoUpdateMain = PlaceControl<QCheckBox>(u, "选择框_自动更新主力次主力", QStringLiteral("自动维护主力、次主力合约"),
                                           QRect(10, 74, 220, 22));

  QGroupBox* s = tcpGroup = Group(this, "分组框5", QStringLiteral("TCP共享数据服务"), QRect(3, 118, 720, 110));
  tcpService = PlaceControl<QCheckBox>(s, "选择框_是否开启TCP数据服务", QStringLiteral("TCP连接数据服务（端口：7445）"),
                                       QRect(10, 22, 230, 22));
  notice = PlaceControl<QLineEdit>(s, "编辑框_客户端消息文本", QRect(244, 21, 374, 24));
  sendNotice = PlaceControl<QPushButton>(s, "按钮_发送消息", QStringLiteral("发送通知"), QRect(626, 20, 84, 26));
  Caption(s, QStringLiteral("QV数据前置地址："), QRect(10, 51, 110, 24));
  dataCentres = PlaceControl<QComboBox>(s, "组合框_数据中心前置", QRect(122, 51, 220, 24));
  // Lets the user type an address that is not in the list, so the current text need not match any
  // item.
  dataCentres->setEditable(true);
  // The gap in the text is where the number of users belongs; the constructor leaves it blank.
  onlineUsers = PlaceControl<QLabel>(s, "透明标签10", QStringLiteral("当前在线连接用户数：    人。"), QRect(360, 51, 250, 24));
  Caption(s, QStringLiteral("测试的合约代码："), QRect(10, 80, 110, 24));
  testCode = PlaceControl<QLineEdit>(s, "编辑框_TCP测试合约代码", QRect(122, 80, 110, 24));
  Caption(s, QStringLiteral("测试的交易日："), QRect(246, 80, 96, 24));
  testDay = PlaceControl<QLineEdit>(s, "编辑框_TCP测试交易日", QRect(344, 80, 110, 24));
  testDataCentre = PlaceControl<QPushButton>(s, "按钮_TCP数据测试", QStringLiteral("测试数据"), QRect(626, 79, 84, 26));

  QGroupBox* h = httpGroup = Group(this, "分组框7", QStringLiteral("HTTP共享数据服务"), QRect(3, 232, 720, 230));
  // The port here is only caption text. The same 9713 appears in the starting text of httpLink
  // below, so the two have to be changed together.
  httpService = PlaceControl<QCheckBox>(h, "选择框_是否开启Http数据服务", QStringLiteral("HTTP数据服务（端口：9713）"),
                                        QRect(10, 22, 230, 22));
  Caption(h, QStringLiteral("设置请求Key："), QRect(300, 21, 90, 24));
  httpKey = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Key", QRect(392, 21, 226, 24));
  resetKey = PlaceControl<QPushButton>(h, "按钮_HTTP_重置Key", QStringLiteral("重置Key"), QRect(626, 20, 84, 26));
  resetKey->setEnabled(false);  // until the key is edited
  Caption(h, QStringLiteral("请求类型："), QRect(10, 54, 70, 24));
  httpType = PlaceControl<QComboBox>(h, "组合框_HTTP_TYPE", QRect(82, 54, 190, 24));
  // Each entry shows the type and carries the value as its user data, so a reader can use
  // currentData instead of a second lookup. Entries keep the catalogue's order, and adding to the
  // empty box makes the first one current.
  for (const HttpRequestType& t : HttpRequestCatalogue()) httpType->addItem(QString::fromLatin1(t.type), t.value);
  httpHelp = PlaceControl<QLabel>(h, "Http共享数据说明", QStringLiteral("共享数据说明"), QRect(282, 54, 428, 24));
  Caption(h, QStringLiteral("合约标识串："), QRect(10, 86, 80, 24));
  httpCodes = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Codes", QRect(92, 86, 250, 24));
  Caption(h, QStringLiteral("品种标识串："), QRect(356, 86, 84, 24));
  httpProducts = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Products", QRect(442, 86, 268, 24));
  Caption(h, QStringLiteral("置交易日："), QRect(10, 118, 80, 24));
  httpDay = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Tradeday", QRect(92, 118, 110, 24));
  Caption(h, QStringLiteral("记录数："), QRect(214, 118, 56, 24));
  httpCount = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Count", QStringLiteral("0"), QRect(272, 118, 70, 24));
  httpOptions = PlaceControl<QCheckBox>(h, "选择框_HTTP_是否期权", QStringLiteral("包括期权"), QRect(356, 118, 100, 24));
  Caption(h, QStringLiteral("交易所标识串："), QRect(10, 150, 96, 24));
  httpExchanges = PlaceControl<QLineEdit>(h, "编辑框_HTTP_Exchanges", QRect(108, 150, 234, 24));
  // Plain text, never rich text: the address carries what was typed.
  httpLink = PlaceControl<QLabel>(h, "超级链接框_HTTPTEST", QStringLiteral("http://127.0.0.1:9713/?type="),
                                  QRect(10, 188, 608, 26));
  httpLink->setTextFormat(Qt::PlainText);
  httpLink->setCursor(Qt::PointingHandCursor);
  // Plain text gets no link styling from QLabel and never emits linkActivated, so the look is set
  // by hand and a click on the label has to be caught some other way.
  httpLink->setStyleSheet(QStringLiteral("color: rgb(0,0,238); text-decoration: underline;"));
  httpOpen = PlaceControl<QPushButton>(h, "按钮_HTTP请求", QStringLiteral("HTTP访问"), QRect(626, 188, 84, 26));
}

}  // namespace velquist
