/*
 * Builds the market service page at fixed pixel positions: the connection group on top, the
 * subscription group below it and the frame for the quotes at the bottom. It connects no signals
 * and loads no settings, so the front boxes start empty and the check boxes unticked until other
 * code fills them.
 */
#include "Velquist/pages/market_page.h"

#include "Velquist/pages/page_controls.h"

namespace velquist {

MarketServicePage::MarketServicePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("行情服务"));

  serviceGroup = PlaceControl<QGroupBox>(this, "分组框_服务配置", QRect(3, 4, 720, 75));
  serviceGroup->setTitle(QStringLiteral("接口配置"));
  // Children are placed relative to their group, not to the page; g is switched to the second
  // group further down.
  QWidget* g = serviceGroup;
  marketFront = PlaceControl<QComboBox>(g, "组合框_行情主站前置", QRect(110, 14, 210, 25));
  // A caption is placed from the geometry of its control, so the control has to be created first.
  PlaceCaption(g, QStringLiteral("CTP行情前置地址："), marketFront->geometry(), 106);
  tradeFront = PlaceControl<QComboBox>(g, "组合框_交易主站前置", QRect(110, 45, 210, 25));
  PlaceCaption(g, QStringLiteral("CTP交易前置地址："), tradeFront->geometry(), 106);
  account = PlaceControl<QLineEdit>(g, "编辑框_交易账户", QRect(389, 13, 80, 24));
  PlaceCaption(g, QStringLiteral("账户名："), account->geometry(), 60);
  password = PlaceControl<QLineEdit>(g, "编辑框_交易密码", QRect(389, 47, 80, 24));
  // Masks only the display; text() still returns what was typed.
  password->setEchoMode(QLineEdit::Password);
  PlaceCaption(g, QStringLiteral("密码："), password->geometry(), 60);
  connectTrade = PlaceControl<QCheckBox>(g, "选择框_连接交易服务", QStringLiteral("连接到交易服务器"),
                                         QRect(485, 13, 120, 24));
  autoConnect = PlaceControl<QCheckBox>(g, "选择框_是否自动连接", QStringLiteral("自动启动连接服务"),
                                        QRect(485, 48, 120, 24));
  connectButton = PlaceControl<QPushButton>(g, "按钮_连接服务器", QStringLiteral("启动服务"),
                                            QRect(619, 7, 93, 64));

  // Starts at y 86, below the first group's end at 79, and ends at 220, just above the frame at
  // 224. A taller group means moving what follows.
  subscribeGroup = PlaceControl<QGroupBox>(this, "分组框_订阅合约管理", QRect(3, 86, 718, 134));
  subscribeGroup->setTitle(QStringLiteral("订阅行情"));
  g = subscribeGroup;
  subscribeMain = PlaceControl<QCheckBox>(g, "选择框_订阅主力行情", QStringLiteral("主力合约"),
                                          QRect(105, 16, 86, 24));
  PlaceCaption(g, QStringLiteral("分类订阅的合约："), subscribeMain->geometry(), 100);
  subscribeSecond = PlaceControl<QCheckBox>(g, "选择框_订阅次主力行情", QStringLiteral("次主力合约"),
                                            QRect(192, 16, 86, 24));
  subscribeAll = PlaceControl<QCheckBox>(g, "选择框_订阅全部行情", QStringLiteral("全部合约"),
                                         QRect(296, 16, 86, 24));
  syncToCache = PlaceControl<QCheckBox>(g, "选择框_订阅行情同步缓存",
                                        QStringLiteral("同步订阅行情合约到缓存的合约"),
                                        QRect(415, 16, 200, 24));
  customCodes = PlaceControl<QLineEdit>(g, "编辑框_订阅行情合约标识", QRect(104, 42, 447, 26));
  PlaceCaption(g, QStringLiteral("自定义订阅合约："), customCodes->geometry(), 100);
  addCustom = PlaceControl<QPushButton>(g, "按钮_添加自定义合约", QStringLiteral("添加"),
                                        QRect(556, 42, 56, 26));
  subscribed = PlaceControl<QPlainTextEdit>(g, "编辑框_已订阅合约", QRect(104, 75, 607, 54));
  // Users can still select and copy here, and code can still set the text.
  subscribed->setReadOnly(true);
  // Owned and deleted by the group, so no member keeps it. It ends at y 97, which leaves room for
  // the button at 98.
  auto* subscribedCaption = new QLabel(QStringLiteral("已经订阅的合约："), g);
  subscribedCaption->setGeometry(4, 75, 98, 22);
  unsubscribe = PlaceControl<QPushButton>(g, "按钮_行情退订", QStringLiteral("行情退订"),
                                          QRect(4, 98, 93, 28));
  subscribeButton = PlaceControl<QPushButton>(g, "按钮_订阅行情", QStringLiteral("订阅行情"),
                                              QRect(619, 9, 93, 64));

  quotesFrame = PlaceControl<QFrame>(this, "外形框_订阅行情", QRect(2, 224, 720, 219));
  quotesFrame->setFrameShape(QFrame::NoFrame);
}

}  // namespace velquist
