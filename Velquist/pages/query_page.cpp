/*
 * Builds the controls of the data query page at fixed pixel positions. The constructor places the
 * bar frame, the input stack, the JSON box and the list frame from top to bottom, then fills the
 * stack with one InputRow per query kind. The rows are made in the order of the kinds, because
 * QueryPageController shows a kind through the stack index one below its number.
 */
#include "Velquist/pages/query_page.h"

#include <QFontMetrics>

#include "Velquist/pages/page_controls.h"

namespace velquist {

namespace {

constexpr int kPageWidth = 724;
constexpr int kRowTop = 5;
constexpr int kRowHeight = 24;

// Lays one kind's inputs out from the left, its button at the right end.
class InputRow {
 public:
  // The page joins the stack on construction, so the order of the InputRow objects fixes the
  // indexes. The stack owns the page, which outlives the short-lived row.
  InputRow(QStackedWidget* stack, const QString& title) : page_(new QWidget(stack)) {
    page_->setObjectName(title);
    stack->addWidget(page_);
  }
  QLabel* Caption(const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text, page_);
    if (name) l->setObjectName(QString::fromUtf8(name));
    // The caption is as wide as its text in the label's font plus 6 pixels, and the next input
    // starts right after it.
    int w = QFontMetrics(l->font()).horizontalAdvance(text) + 6;
    l->setGeometry(x_, kRowTop, w, kRowHeight);
    x_ += w;
    return l;
  }
  // Starting at x 6, a caption 66 wide puts the input at 72; an input of 110 then moves the next
  // item to 190, 8 pixels past its end.
  template <class W>
  W* Input(const char* name, int width) {
    W* w = PlaceControl<W>(page_, name, QRect(x_, kRowTop, width, kRowHeight));
    x_ += width + 8;
    return w;
  }
  // Placed from the page width and not from x_: it starts at 724 - 84 = 640 and ends at 718, so a
  // row's captions and inputs have to end before 640.
  QPushButton* Button(const char* name, const QString& text) {
    return PlaceControl<QPushButton>(page_, name, text,
                                     QRect(kPageWidth - 84, kRowTop - 1, 78, kRowHeight + 2));
  }

 private:
  QWidget* page_;
  int x_ = 6;
};

// The Tick and minute kinds ask for the same three things, a code, a day
// and how many records, each into its own member of the page.
struct DayRecordsRow {
  const char* title;
  // Pointers to members name the page's fields without a page, so the table can be constexpr and
  // the constructor applies it to itself with ->*.
  QLineEdit* DataQueryPage::*code;
  const char* codeName;
  QLineEdit* DataQueryPage::*day;
  const char* dayName;
  QLineEdit* DataQueryPage::*count;
  const char* countName;
  QPushButton* DataQueryPage::*query;
  const char* queryName;
  const char* queryText;
};
// The order puts Tick at stack index 1 and minutes at 2, as the market row is made before the
// loop.
constexpr DayRecordsRow kDayRecordsRows[] = {
    {"Tick数据",
     &DataQueryPage::tickCode, "编辑框_查询Tick合约标识",
     &DataQueryPage::tickDay, "编辑框_查询Tick历史日期",
     &DataQueryPage::tickCount, "编辑框_查询Tick记录数",
     &DataQueryPage::queryTicks, "按钮_查询Tick数据", "Tick查询"},
    {"分时数据",
     &DataQueryPage::minCode, "编辑框_查询分时合约标识",
     &DataQueryPage::minDay, "编辑框_查询分时历史日期",
     &DataQueryPage::minCount, "编辑框_查询分时记录数",
     &DataQueryPage::queryMinutes, "按钮_查询分时数据", "分时查询"},
};

}  // namespace

DataQueryPage::DataQueryPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("数据查询"));
  navFrame = PlaceControl<QFrame>(this, "容器_查询数据导航", QRect(0, 2, kPageWidth, 24));
  // A child widget does not paint its Window colour unless this is set, so the grey below would
  // not show.
  navFrame->setAutoFillBackground(true);
  QPalette pal = navFrame->palette();
  pal.setColor(QPalette::Window, QColor(236, 236, 236));
  navFrame->setPalette(pal);
  kinds = PlaceControl<QStackedWidget>(this, "选择夹_数据查询", QRect(0, 28, kPageWidth, 34));
  json = PlaceControl<QPlainTextEdit>(this, "超级编辑框_JSON输出", QRect(0, 62, kPageWidth, 120));
  json->setReadOnly(true);
  listFrame = PlaceControl<QFrame>(this, "外形框_数据查询列表", QRect(0, 182, kPageWidth, 282));

  {
    InputRow r(kinds, QStringLiteral("行情数据"));
    r.Caption(QStringLiteral("输入查询的合约代码标识串："));
    marketCodes = r.Input<QLineEdit>("编辑框_查询行情合约标识串", 420);
    queryMarket = r.Button("按钮_查询行情缓存", QStringLiteral("行情查询"));
  }
  for (const DayRecordsRow& k : kDayRecordsRows) {
    InputRow r(kinds, QString::fromUtf8(k.title));
    r.Caption(QStringLiteral("合约标识："));
    this->*k.code = r.Input<QLineEdit>(k.codeName, 110);
    r.Caption(QStringLiteral("历史日期："));
    this->*k.day = r.Input<QLineEdit>(k.dayName, 100);
    r.Caption(QStringLiteral("指定记录数（0全部）："));
    this->*k.count = r.Input<QLineEdit>(k.countName, 70);
    this->*k.query = r.Button(k.queryName, QString::fromUtf8(k.queryText));
  }
  {
    InputRow r(kinds, QStringLiteral("K线数据"));
    r.Caption(QStringLiteral("合约标识："));
    klineCode = r.Input<QLineEdit>("编辑框_查询K线合约标识", 64);
    r.Caption(QStringLiteral("K线周期："));
    klinePeriod = r.Input<QComboBox>("组合框_查询K线周期标记", 84);
    // The item data 1 to 4 selects the query, while the settings keep the index 0 to 3.
    klinePeriod->addItem(QStringLiteral("5秒K线"), 1);
    klinePeriod->addItem(QStringLiteral("1分钟K线"), 2);
    klinePeriod->addItem(QStringLiteral("5分钟K线"), 3);
    klinePeriod->addItem(QStringLiteral("日K线"), 4);
    // Wide enough for either caption, so the date box does not move.
    klineDayLabel = r.Caption(QStringLiteral("指定开始日期："), "标签_查询K线日期");
    // The geometry is already fixed, so only the text changes. This caption fits the first item,
    // which the combo selects when it is added.
    klineDayLabel->setText(QStringLiteral("指定交易日："));
    klineDay = r.Input<QLineEdit>("编辑框_查询K线日期", 72);
    r.Caption(QStringLiteral("记录数（0全部）："));
    klineCount = r.Input<QLineEdit>("编辑框_查询K线记录数", 40);
    queryKlines = r.Button("按钮_查询K线数据", QStringLiteral("K线查询"));
  }
  {
    // Kinds 5 to 7 follow, at stack indexes 4 to 6.
    InputRow r(kinds, QStringLiteral("交易所"));
    r.Caption(QStringLiteral("输入查询的交易所标识串（留空取全部）："));
    exchanges = r.Input<QLineEdit>("编辑框_查询交易所标识串", 330);
    queryExchanges = r.Button("按钮_查询交易所", QStringLiteral("交易所查询"));
  }
  {
    InputRow r(kinds, QStringLiteral("品种信息"));
    r.Caption(QStringLiteral("交易所代码串（可空）："));
    productExchanges = r.Input<QLineEdit>("编辑框_查询品种交易所代码", 150);
    r.Caption(QStringLiteral("品种代码串（可空）："));
    productProducts = r.Input<QLineEdit>("编辑框_查询品种品种代码", 150);
    queryProducts = r.Button("按钮_查询品种", QStringLiteral("品种查询"));
  }
  {
    InputRow r(kinds, QStringLiteral("合约信息"));
    r.Caption(QStringLiteral("交易所代码（可空）："));
    instrumentExchanges = r.Input<QLineEdit>("编辑框_查询合约市场代码", 80);
    r.Caption(QStringLiteral("品种代码（可空）："));
    instrumentProducts = r.Input<QLineEdit>("编辑框_查询合约品种代码", 80);
    r.Caption(QStringLiteral("合约代码："));
    instrumentCodes = r.Input<QLineEdit>("编辑框_查询合约合约代码", 110);
    queryInstruments = r.Button("按钮_查询合约", QStringLiteral("合约查询"));
  }
}

}  // namespace velquist
