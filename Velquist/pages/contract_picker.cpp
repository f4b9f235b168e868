/*
 * Lets the user narrow contracts by exchange tab and then by product, check rows, and send the
 * checked codes as one batch. A tab click refills the products, the selected product refills the
 * contracts, and each check recounts the rows and switches the add button. Adding posts the joined
 * codes to the sink, and ContractPickerHost later puts them in the box of the last opener. The
 * filling_ flag is shared by these steps: while it is set, list signals caused by the code itself
 * are ignored, so each refill ends with its own explicit update.
 */
#include "Velquist/pages/contract_picker.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <vector>

#include "ostrevin/reference_records.h"
#include "plotwick/tab_group.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/code_lists.h"
#include "Velquist/pages/page_controls.h"

namespace velquist {

namespace {

// Red goes in the lowest byte: Rgb(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121. Nothing is masked, so
// each part must be 0 to 255.
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Indexed by the tab's item number, which counts from 1, so slot 0 is only padding. The order must
// match the names in OnPickerCreated: item 3 is the third name there and "DCE" here.
const char* const kExchanges[] = {nullptr, "", "SHFE", "DCE", "CZCE", "INE", "GFEX"};

// strnlen stops at the field's size, so a code that fills its whole array without a closing zero
// is not read past its end.
QString Field(const char* gbk, size_t size) { return FromGbk(std::string_view(gbk, strnlen(gbk, size))); }

}  // namespace

ContractPicker::ContractPicker(QWidget* owner, Deps deps)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), d_(std::move(deps)) {
  setObjectName(QStringLiteral("选择合约"));
  setWindowTitle(QStringLiteral("选择合约"));
  setFixedSize(kWidth, kHeight);
  // Closing only hides the window; the host reuses this one object, checks included.
  setAttribute(Qt::WA_DeleteOnClose, false);

  titleBar = PlaceControl<QWidget>(this, "标题栏", QRect(0, 0, 528, 29));
  titleBar->setAutoFillBackground(true);
  QPalette tp = titleBar->palette();
  tp.setColor(QPalette::Window, QColor(48, 48, 48));
  tp.setColor(QPalette::WindowText, QColor(236, 236, 236));
  titleBar->setPalette(tp);
  titleBar->installEventFilter(this);
  caption = PlaceControl<QLabel>(titleBar, "透明标签_窗口标题", QStringLiteral("选择合约"), QRect(10, 2, 150, 24));
  titleClose = PlaceControl<QToolButton>(titleBar, "关闭", QStringLiteral("✕"), QRect(501, 0, 29, 29));
  titleClose->setAutoRaise(true);

  body = PlaceControl<QFrame>(this, "图片框1", QRect(1, 29, 528, 271));
  tabHost = PlaceControl<QFrame>(body, "外形框1", QRect(0, 0, 99, 270));
  products = PlaceControl<QListWidget>(body, "列表框_品种", QRect(98, 0, 150, 239));
  contracts = PlaceControl<QListWidget>(body, "选择列表框_合约", QRect(247, 0, 280, 239));
  addButton = PlaceControl<QPushButton>(body, "按钮_合约选择", QStringLiteral("加入合约"), QRect(360, 242, 80, 26));
  closeButton = PlaceControl<QPushButton>(body, "按钮_关闭", QStringLiteral("关闭"), QRect(444, 242, 80, 26));
  addButton->setEnabled(false);

  // Clearing the list and setting its row also emit this signal, hence the guard.
  connect(products, &QListWidget::currentRowChanged, this, [this](int) {
    if (!filling_) OnPickerProductSelected();
  });
  // itemChanged reports flag, data and check changes alike, so building or unchecking rows in code
  // would land here too without the guard.
  connect(contracts, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!filling_) OnPickerCheckChanged();
  });
  connect(addButton, &QPushButton::clicked, this, [this] { OnPickerAddClicked(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
  connect(titleClose, &QToolButton::clicked, this, [this] { hide(); });

  // Must stay last: the tab bar can call back at once, and that callback uses the lists and the
  // add button.
  OnPickerCreated();
}

void ContractPicker::OnPickerCreated() {
  // The lists' font is set first: creating the bar selects its remembered
  // item, which fills them.
  QFont f = products->font();
  f.setFamily(QStringLiteral("微软雅黑"));
  products->setFont(f);
  contracts->setFont(f);
  if (!d_.createTabGroup) return;
  tabs_ = d_.createTabGroup();
  if (!tabs_) return;
  // a.names points into this string, so it has to stay alive through the Create call.
  const std::string names = ToGbk(QStringLiteral("全部品种|上海期货|大连商品|郑州商品|国际能源|广州期货"));
  const QColor fill = body->palette().color(QPalette::Window);
  TabGroupCreateArgs a;
  a.parent = tabHost;
  a.id = 401;
  a.callback = [this](int id, int item) {
    if (id == 401) OnPickerExchangeTab(item);
  };
  a.names = names.c_str();
  a.bounds = RectRecord{0, 0, 98, 180};
  a.sizes = "";
  a.underline = 1;
  a.itemHeight = 32;
  a.backgroundColor = Rgb(fill.red(), fill.green(), fill.blue());
  a.lineColor = 8421504;
  a.textColor = 0;
  a.selectedTextColor = 16776960;
  a.hoverTextColor = 16777215;
  a.markerSide = 0;
  a.vertical = 1;
  a.verticalText = 0;
  tabs_->Create(a);
}

void ContractPicker::OnPickerExchangeTab(int item) {
  filling_ = true;
  products->clear();
  // Also the bounds check for kExchanges. Another item number leaves the products empty, and the
  // contracts are still refilled below.
  if (item >= 1 && item <= 6) {
    std::vector<ProductRecord> records;
    if (d_.bridge->QueryProductTable(QString::fromLatin1(kExchanges[item]), QString(),
                                     d_.includeOptions && d_.includeOptions(), records) > 0) {
      for (const ProductRecord& r : records)
        products->addItem(QLatin1Char(' ') + Field(r.ProductName, sizeof r.ProductName) + QLatin1Char('[') +
                          Field(r.ProductID, sizeof r.ProductID) + QLatin1Char(']'));
    }
  }
  // Selected while the guard is on, so the contracts are queried once, by the call below, which
  // also covers an empty product list.
  if (products->count() > 0) products->setCurrentRow(0);
  filling_ = false;
  OnPickerProductSelected();
}

// For "纯碱_主[SA609]" the bracket is at 4 and the size is 11, so 5 characters from position 5 give
// "SA609". A text without "[" or ending in it gives an empty string.
QString ContractPicker::ItemCode(const QString& text) {
  const int open = text.indexOf(QLatin1Char('['));
  if (open < 0 || text.size() - open < 2) return QString();
  return text.mid(open + 1, text.size() - open - 2);
}

void ContractPicker::OnPickerProductSelected() {
  // Reset by hand, because the guard keeps the refill from reaching OnPickerCheckChanged.
  checkedCount_ = 0;
  addButton->setEnabled(false);
  const QListWidgetItem* selected = products->currentItem();
  const QString product = selected ? ItemCode(selected->text()) : QString();
  filling_ = true;
  contracts->clear();
  std::vector<InstrumentRecord> records;
  if (d_.bridge->QueryInstrumentTable(QString(), product, QString(),
                                      d_.includeOptions && d_.includeOptions(), records) > 0) {
    int position = 0;
    for (const InstrumentRecord& r : records) {
      const uint8_t mainSecond = r.IsMainSecond;
      QString text = Field(r.UnderlyingInstrID, sizeof r.UnderlyingInstrID);
      // The mark goes before the bracket so that ItemCode still yields the bare code.
      if (mainSecond == 1) text += QStringLiteral("_主");
      if (mainSecond == 2) text += QStringLiteral("_次");
      text += QLatin1Char('[') + Field(r.InstrumentID, sizeof r.InstrumentID) + QLatin1Char(']');
      // Giving the list as parent appends the item and hands over ownership; clear() deletes it.
      auto* item = new QListWidgetItem(text, contracts);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // Without an explicit state Qt draws no check box, even on a checkable item.
      item->setCheckState(Qt::Unchecked);
      item->setData(Qt::UserRole, ++position);
    }
  }
  filling_ = false;
}

void ContractPicker::OnPickerCheckChanged() {
  // Counted from the list itself: a check on a row other than the selected
  // one counts as well.
  int n = 0;
  for (int i = 0; i < contracts->count(); ++i)
    if (contracts->item(i)->checkState() == Qt::Checked) ++n;
  checkedCount_ = n;
  addButton->setEnabled(n != 0);
}

// Codes go out in row order, not in the order they were checked. The guard stops a recount for
// each row unchecked, so the count and the button are reset afterwards.
void ContractPicker::OnPickerAddClicked() {
  QString result;
  filling_ = true;
  for (int i = 0; i < contracts->count(); ++i) {
    QListWidgetItem* item = contracts->item(i);
    if (item->checkState() != Qt::Checked) continue;
    if (!result.isEmpty()) result += QLatin1Char(',');
    result += ItemCode(item->text());
    item->setCheckState(Qt::Unchecked);
  }
  filling_ = false;
  checkedCount_ = 0;
  addButton->setEnabled(false);
  if (!result.isEmpty() && d_.sink) {
    const std::string gbk = ToGbk(result);
    d_.sink->Post(kPickerResultEvent, 0, QByteArray(gbk.data(), static_cast<int>(gbk.size())));
  }
}

bool ContractPicker::eventFilter(QObject* watched, QEvent* e) {
  // The window has no system frame: dragging the title bar moves it.
  if (watched == titleBar && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // Hands the drag to the window system; windowHandle() is null until the native window exists.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void ContractPickerHost::Open(QWidget* opener) {
  // Set on each call, so the last button pressed decides where a result goes, even when the picker
  // is already open.
  opener_ = opener;
  if (!picker_) picker_ = new ContractPicker(d_.owner, d_.picker);
  picker_->show();
  picker_->raise();
}

void ContractPickerHost::OnPickerResult(const QByteArray& gbkCodes) {
  // opener_ turns null when its button is destroyed; the result is then dropped.
  QLineEdit* box = d_.boxOf && opener_ ? d_.boxOf(opener_) : nullptr;
  if (!box) return;
  box->setText(AppendCodes(box->text(), FromGbk(std::string_view(gbkCodes.constData(),
                                                                  static_cast<size_t>(gbkCodes.size())))));
}

}  // namespace velquist
