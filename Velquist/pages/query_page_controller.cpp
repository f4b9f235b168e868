/*
 * Runs the queries of the data query page. A handler saves its inputs, clears old results with
 * Begin and asks the bridge twice, for records and for JSON; the records go through BuildRows and
 * ShowRows to the list, the JSON through ShowJson to its box. ShowKind has to set the list's
 * titles and widths before a kind's rows arrive, since the handlers pass rows alone. Two tables
 * drive the rest: kInputs ties the boxes to their settings and kColumns holds the column setup.
 */
#include "Velquist/pages/query_page_controller.h"

#include <string>
#include <vector>

#include "common/codepage.h"
#include "plotwick/object_list.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/query_page.h"
#include "Velquist/pages/row_text.h"

namespace velquist {

namespace {

// Section of the K-line period, which is handled outside kInputs because it is a combo index and
// not a box text.
const QString kSetup = QStringLiteral("SelectDataSetup");

// Input boxes and their keys, for writing before a query and for restore.
struct InputKey {
  QLineEdit* DataQueryPage::*box;
  const char* key;
  const char* section;
  const char* def;
};

// RestoreInputs and WriteInputs share these entries, so a box comes back from the key and section
// it was saved under. A box missing from the table would be neither restored nor saved.
const InputKey kInputs[] = {
    {&DataQueryPage::marketCodes, "SelectMarketCache", "InstrumentID", "FG701"},
    {&DataQueryPage::tickCode, "SelectTickCode", "SelectDataSetup", "jm2701"},
    {&DataQueryPage::tickDay, "SelectTickDay", "SelectDataSetup", ""},
    {&DataQueryPage::tickCount, "SelectTickCount", "SelectDataSetup", "0"},
    {&DataQueryPage::minCode, "SelectMinCode", "SelectDataSetup", ""},
    {&DataQueryPage::minDay, "SelectMinDay", "SelectDataSetup", ""},
    {&DataQueryPage::minCount, "SelectMinCount", "SelectDataSetup", ""},
    {&DataQueryPage::klineCode, "SelectKlineCode", "SelectDataSetup", ""},
    {&DataQueryPage::klineDay, "SelectKlineDay", "SelectDataSetup", ""},
    {&DataQueryPage::klineCount, "SelectKlineCount", "SelectDataSetup", ""},
    {&DataQueryPage::exchanges, "SelectExchangeID_E", "SelectDataSetup", ""},
    {&DataQueryPage::productExchanges, "SelectExchangeID_P", "SelectDataSetup", ""},
    {&DataQueryPage::productProducts, "SelectProductID_P", "SelectDataSetup", ""},
    {&DataQueryPage::instrumentExchanges, "SelectExchangeID_I", "SelectDataSetup", ""},
    {&DataQueryPage::instrumentProducts, "SelectProductID_I", "SelectDataSetup", ""},
    {&DataQueryPage::instrumentCodes, "SelectInstrumentID", "SelectDataSetup", ""},
};

// Indexed by kind - 1, in the order of the page's stack. An entry holds the text for an empty
// list, the titles and the widths; the titles have to follow the cell order of the row builder
// that kind uses.
const QueryPageController::Columns kColumns[7] = {
    {"无查询行情记录！", "代码|时间|最新价|涨幅%|涨跌|买一价|买一量|卖一价|卖一量|最高价|最低价|持仓量|成交量|成交额",
     "50|78|50|45|40|50|42|50|42|50|50|58|58|55|-1"},
    {"无查询Tick记录！", "时间|最新价|现量|买价一|买量一|卖价一|卖量一|持仓量|成交量|成交额",
     "100|65|50|60|50|60|50|70|70|108"},
    {"无查询分时记录！", "日期时间|最新价|持仓量|成交量|成交额", "120|70|65|80|85"},
    {"无查询K线记录！", "日期时间|开盘价|最高价|最低价|收盘价|成交量|成交额|持仓量|买卖频数",
     "80|60|60|60|60|78|98|78|60"},
    {"无查询交易所记录！", "交易所代码|交易所名称|交易所属性", "100|180|150"},
    {"无查询品种记录！", "代码|名称|交易所|类型|合约乘数|最小价位|夜盘|交易状态|限价Max|限价Min|持仓类型|币种类型",
     "40|90|50|40|55|55|50|60|55|55|55|55"},
    {"无查询合约记录！",
     "合约名称|代码|交易所|品种|类型|合约乘数|最小价位|是否交易|保证金B|保证金S|主/次主力|到期日",
     "68|60|50|40|40|55|55|55|50|50|72|65|50"},
};

}  // namespace

// There is no range check: kind must be 1 to 7, which ShowKind tests before it calls.
const QueryPageController::Columns& QueryPageController::KindColumns(int kind) {
  return kColumns[kind - 1];
}

QueryPageController::QueryPageController(DataQueryPage& page, OstrevinBridge& bridge,
                                         SettingsAccess settings,
                                         std::function<bool()> includeOptions)
    : page_(page),
      bridge_(bridge),
      settings_(std::move(settings)),
      includeOptions_(std::move(includeOptions)) {
  connect(page_.queryMarket, &QPushButton::clicked, this, [this] { OnQueryMarketClicked(); });
  connect(page_.queryTicks, &QPushButton::clicked, this, [this] { OnQueryTicksClicked(); });
  connect(page_.queryMinutes, &QPushButton::clicked, this, [this] { OnQueryMinuteLineClicked(); });
  connect(page_.queryKlines, &QPushButton::clicked, this, [this] { OnQueryKlineClicked(); });
  connect(page_.queryExchanges, &QPushButton::clicked, this, [this] { OnQueryExchangesClicked(); });
  connect(page_.queryProducts, &QPushButton::clicked, this, [this] { OnQueryProductsClicked(); });
  connect(page_.queryInstruments, &QPushButton::clicked, this,
          [this] { OnQueryInstrumentsClicked(); });
  // Only a user's choice writes the index; restore sets it silently.
  connect(page_.klinePeriod, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { OnKlinePeriodSelected(index); });
}

void QueryPageController::RestoreInputs() {
  for (const InputKey& k : kInputs)
    (page_.*k.box)->setText(settings_.Read(QString::fromLatin1(k.key), QString::fromUtf8(k.def),
                                           QString::fromLatin1(k.section)));
  int index = LeadingInt(settings_.Read(QStringLiteral("SelectKlineType"), QStringLiteral("0"), kSetup));
  // A stored index outside the combo's items, such as 7 with four items, falls back to 0 and so to
  // the 5-second period.
  if (index < 0 || index >= page_.klinePeriod->count()) index = 0;
  page_.klinePeriod->setCurrentIndex(index);
  // setCurrentIndex does not run OnKlinePeriodSelected, so the caption has to be matched to the
  // period here.
  page_.klineDayLabel->setText(page_.klinePeriod->currentData().toInt() == 4
                                   ? QStringLiteral("指定开始日期：")
                                   : QStringLiteral("指定交易日："));
}

// item counts from 1, so item 4 shows stack index 3. The JSON text is dropped on a switch because
// it belongs to the kind left behind. With no list, or an item outside 1 to 7, the column setup is
// skipped.
void QueryPageController::ShowKind(int item) {
  if (item >= 1 && item <= page_.kinds->count()) page_.kinds->setCurrentIndex(item - 1);
  page_.json->clear();
  if (item < 1 || item > 7 || !list_) return;
  const Columns& c = KindColumns(item);
  // The titles and the empty text are converted from UTF-8 to ANSI for the list; the widths are
  // plain ASCII and go in unchanged.
  list_->SetEmptyText(ostrevin::Utf8ToAnsi(c.emptyText).c_str());
  list_->SetColumns(ostrevin::Utf8ToAnsi(c.titles).c_str(), c.widths);
}

// Empties the results of the last query, so that one without records does not leave old rows
// standing. The market query passes false: its JSON text stays until ShowJson replaces or clears
// it.
void QueryPageController::Begin(bool clearJson) {
  if (clearJson) page_.json->clear();
  if (list_) list_->ClearRows();
}

// With no rows the list stays as Begin cleared it.
void QueryPageController::ShowRows(std::vector<std::string> rows) {
  if (list_ && !rows.empty()) list_->SetRows(std::move(rows));
}

void QueryPageController::ShowJson(int result, const QString& json) {
  if (result > 0)
    page_.json->setPlainText(json);
  else
    page_.json->clear();
}

namespace {

// Saves the named boxes before the query, so the input is kept even when no records come back. For
// tickCode the inner loop finds SelectTickCode in section SelectDataSetup and writes the box's
// text there.
void WriteInputs(const SettingsAccess& s, const DataQueryPage& page,
                 std::initializer_list<QLineEdit* DataQueryPage::*> boxes) {
  for (auto box : boxes)
    for (const InputKey& k : kInputs)
      if (k.box == box)
        s.Write(QString::fromLatin1(k.key), (page.*box)->text(), QString::fromLatin1(k.section));
}

// n is the query's result and decides only whether there are rows at all; their number comes from
// records.size(). build gets the whole vector and an index so that a row can look at the record
// before it.
template <class Record, class Build>
std::vector<std::string> BuildRows(const std::vector<Record>& records, int n, Build build) {
  std::vector<std::string> rows;
  if (n <= 0) return rows;
  rows.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) rows.push_back(build(records, i));
  return rows;
}

}  // namespace

void QueryPageController::OnQueryMarketClicked() {
  Begin(false);
  WriteInputs(settings_, page_, {&DataQueryPage::marketCodes});
  std::vector<QuoteSnapshot> quotes;
  int n = bridge_.QueryMarketCache(page_.marketCodes->text(), quotes);
  ShowRows(BuildRows(quotes, n, [](const auto& v, size_t i) { return SnapshotRowText(v[i]); }));
  QString json;
  // The record query and the JSON query are separate calls with the same input. ShowJson takes
  // json by reference, so the bridge has filled it before the body reads it, whichever argument is
  // evaluated first.
  ShowJson(bridge_.QueryMarketCacheJson(page_.marketCodes->text(), json), json);
}

void QueryPageController::OnQueryTicksClicked() {
  WriteInputs(settings_, page_,
              {&DataQueryPage::tickCode, &DataQueryPage::tickDay, &DataQueryPage::tickCount});
  Begin(true);
  std::vector<TickRecord> ticks;
  int n = bridge_.QueryTicks(page_.tickCode->text(), page_.tickDay->text(),
                             LeadingInt(page_.tickCount->text()), ticks);
  // One colour reference for every row: the first tick's previous close.
  const double reference = n > 0 && !ticks.empty() ? double(ticks.front().preClosePrice) : 0.0;
  ShowRows(BuildRows(ticks, n, [reference](const auto& v, size_t i) {
    return TickRowText(v[i], reference);
  }));
  QString json;
  ShowJson(bridge_.QueryTicksJson(page_.tickCode->text(), page_.tickDay->text(),
                                  LeadingInt(page_.tickCount->text()), json),
           json);
}

void QueryPageController::OnQueryMinuteLineClicked() {
  WriteInputs(settings_, page_,
              {&DataQueryPage::minCode, &DataQueryPage::minDay, &DataQueryPage::minCount});
  Begin(true);
  std::vector<TimeMinPoint> points;
  int n = bridge_.QueryTimeMinLine(page_.minCode->text(), page_.minDay->text(),
                                   LeadingInt(page_.minCount->text()), points);
  ShowRows(BuildRows(points, n, [](const auto& v, size_t i) {
    // Prices 10, 12 and 11 get 10, 10 and 12 as previous: the first point has none before it and
    // takes its own price.
    const double previous = i ? double(v[i - 1].price) : double(v[i].price);
    return MinuteRowText(v[i], previous);
  }));
  QString json;
  ShowJson(bridge_.QueryTimeMinLineJson(page_.minCode->text(), page_.minDay->text(),
                                        LeadingInt(page_.minCount->text()), json),
           json);
}

void QueryPageController::OnQueryKlineClicked() {
  WriteInputs(settings_, page_,
              {&DataQueryPage::klineCode, &DataQueryPage::klineDay, &DataQueryPage::klineCount});
  Begin(true);
  // With nothing selected the period is 0, and the handler returns with the inputs saved and the
  // old results already cleared.
  const int period = page_.klinePeriod->currentIndex() < 0 ? 0 : page_.klinePeriod->currentData().toInt();
  if (period < 1 || period > 4) return;
  using RecordView = int (OstrevinBridge::*)(const QString&, const QString&, int, std::vector<KlineBar>&);
  using JsonView = int (OstrevinBridge::*)(const QString&, const QString&, int, QString&);
  // Both tables are indexed by period - 1 and must keep the order of the combo's item data: period
  // 3 takes QueryMin5Kline and QueryMin5KlineJson.
  const RecordView records[] = {&OstrevinBridge::QuerySec5Kline, &OstrevinBridge::QueryMin1Kline,
                                &OstrevinBridge::QueryMin5Kline, &OstrevinBridge::QueryDayKline};
  const JsonView jsons[] = {&OstrevinBridge::QuerySec5KlineJson, &OstrevinBridge::QueryMin1KlineJson,
                            &OstrevinBridge::QueryMin5KlineJson, &OstrevinBridge::QueryDayKlineJson};
  std::vector<KlineBar> bars;
  int n = (bridge_.*records[period - 1])(page_.klineCode->text(), page_.klineDay->text(),
                                         LeadingInt(page_.klineCount->text()), bars);
  QString json;
  int j = (bridge_.*jsons[period - 1])(page_.klineCode->text(), page_.klineDay->text(),
                                       LeadingInt(page_.klineCount->text()), json);
  const auto p = static_cast<KlinePeriod>(period);
  ShowRows(BuildRows(bars, n, [p](const auto& v, size_t i) {
    const double previous = i ? double(v[i - 1].close) : double(v[i].close);
    return KlineRowText(v[i], previous, p);
  }));
  ShowJson(j, json);
}

void QueryPageController::OnKlinePeriodSelected(int index) {
  // The index is saved because RestoreInputs reads an index, while the caption goes by the item
  // data. Index 3 has data 4, the daily bars, whose date box asks for a start date instead of one
  // trading day.
  settings_.Write(QStringLiteral("SelectKlineType"), QString::number(index), kSetup);
  page_.klineDayLabel->setText(page_.klinePeriod->itemData(index).toInt() == 4
                                   ? QStringLiteral("指定开始日期：")
                                   : QStringLiteral("指定交易日："));
}

void QueryPageController::OnQueryExchangesClicked() {
  WriteInputs(settings_, page_, {&DataQueryPage::exchanges});
  Begin(true);
  std::vector<ExchangeRecord> rows;
  int n = bridge_.QueryExchangeTable(page_.exchanges->text(), rows);
  ShowRows(BuildRows(rows, n, [](const auto& v, size_t i) { return ExchangeRowText(v[i]); }));
  QString json;
  ShowJson(bridge_.QueryExchangeTableJson(page_.exchanges->text(), json), json);
}

void QueryPageController::OnQueryProductsClicked() {
  WriteInputs(settings_, page_,
              {&DataQueryPage::productExchanges, &DataQueryPage::productProducts});
  Begin(true);
  // Read once, so the table and the JSON text are asked for with the same flag even if it changes
  // in between. An unset callback counts as false.
  const bool options = includeOptions_ && includeOptions_();
  std::vector<ProductRecord> rows;
  int n = bridge_.QueryProductTable(page_.productExchanges->text(), page_.productProducts->text(),
                                    options, rows);
  ShowRows(BuildRows(rows, n, [](const auto& v, size_t i) { return ProductRowText(v[i]); }));
  QString json;
  ShowJson(bridge_.QueryProductTableJson(page_.productExchanges->text(),
                                         page_.productProducts->text(), options, json),
           json);
}

void QueryPageController::OnQueryInstrumentsClicked() {
  WriteInputs(settings_, page_,
              {&DataQueryPage::instrumentExchanges, &DataQueryPage::instrumentProducts,
               &DataQueryPage::instrumentCodes});
  Begin(true);
  const bool options = includeOptions_ && includeOptions_();
  std::vector<InstrumentRecord> rows;
  // Instruments, products, exchanges: the views' order, not the page's.
  int n = bridge_.QueryInstrumentTable(page_.instrumentCodes->text(), page_.instrumentProducts->text(),
                                       page_.instrumentExchanges->text(), options, rows);
  // The row is shown as ContractRowText builds it; the coloured main flag is added by
  // ContractListRow, for list 104.
  ShowRows(BuildRows(rows, n, [](const auto& v, size_t i) { return ContractRowText(v[i]); }));
  QString json;
  ShowJson(bridge_.QueryInstrumentTableJson(page_.instrumentCodes->text(),
                                            page_.instrumentProducts->text(),
                                            page_.instrumentExchanges->text(), options, json),
           json);
}

}  // namespace velquist
