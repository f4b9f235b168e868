/*
 * Connects the page's controls to the engine bridge and turns the engine's records into text rows.
 * A fill takes a ticket, asks the bridge for the codes of the chosen class, queries the records
 * with them, builds the rows and ends in HandOver, which drops them when the list's counter has
 * moved past the ticket. The two lists have separate counters, so a fill of one does not cancel a
 * fill of the other. Choosing a class refills the contracts, and for classes 0 and 3 the products
 * as well.
 */
#include "Velquist/pages/products_page_controller.h"

#include <vector>

#include "common/codepage.h"
#include "ostrevin/reference_records.h"
#include "plotwick/object_list.h"
#include "Velquist/app/prompts.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/code_lists.h"
#include "Velquist/pages/products_page.h"
#include "Velquist/pages/row_text.h"

namespace velquist {

namespace {
constexpr int kProductList = 105;
constexpr int kContractList = 104;
}  // namespace

// The page must exist before this runs, since its controls are dereferenced here.
// QComboBox::activated reports a choice by the user and not a change by setCurrentIndex, so
// setting the index from code neither writes the setting nor starts a fill.
ProductsPageController::ProductsPageController(Deps d) : d_(std::move(d)) {
  ProductsPage& p = *d_.page;
  connect(p.contractClass, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { OnContractClassSelected(i); });
  connect(p.updateNight, &QPushButton::clicked, this, [this] { OnUpdateNightProductsClicked(); });
  connect(p.updateMain, &QPushButton::clicked, this, [this] { OnUpdateMainContractsClicked(); });
  connect(p.updateExchanges, &QPushButton::clicked, this, [this] { OnUpdateExchangesClicked(); });
  connect(p.updateProducts, &QPushButton::clicked, this, [this] { OnUpdateProductsClicked(); });
  connect(p.updateContracts, &QPushButton::clicked, this, [this] { OnUpdateInstrumentsClicked(); });
  connect(p.includeOptions, &QCheckBox::clicked, this, [this](bool c) { OnIncludeOptionsClicked(c); });
}

// The fill thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so the join has to come first.
ProductsPageController::~ProductsPageController() { JoinFill(); }

void ProductsPageController::JoinFill() {
  if (firstFill_.joinable()) firstFill_.join();
}

int ProductsPageController::CurrentClass() const {
  return d_.page->contractClass->currentData().toInt();
}

std::string ProductsPageController::ContractListRow(const InstrumentRecord& r) {
  std::string row = ContractRowText(r);
  const uint8_t mainSecond = r.IsMainSecond;
  const uint32_t colour = mainSecond == 1 ? 255 : mainSecond == 2 ? 128 : 0;
  // The main flag is the cell before the last one (the expiry date).
  const size_t last = row.rfind('|');
  // With main flag 1, "...|主力|20260115" becomes "...|主力@255|20260115". Searching from the end
  // meets only the date's digits before the separator it wants.
  if (last != std::string::npos) row.insert(last, rowfmt::At(colour));
  return row;
}

// The check and SetRows share one lock. Without it a fill with ticket 1 could pass the check, be
// held up while ticket 2 shows its rows, and then cover them.
void ProductsPageController::HandOver(Handover& h, uint64_t ticket, int listId,
                                      std::vector<std::string> rows) {
  ObjectList* list = d_.list ? d_.list(listId) : nullptr;
  if (!list) return;
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.latest.load() != ticket) return;  // a later fill began: its rows count
  list->SetRows(std::move(rows));
}

void ProductsPageController::FillProductList(int kind) {
  const uint64_t ticket = ++products_.latest;
  const QString filter = kind == 1 ? d_.bridge->GetNightProducts() : QString();
  std::vector<ProductRecord> records;
  const int n = QueryProductsByCodes(*d_.bridge, filter, d_.includeOptions(), records);
  // A result of zero or less leaves the rows on screen as they were.
  if (n <= 0) return;
  std::vector<std::string> rows;
  rows.reserve(records.size());
  for (const ProductRecord& r : records) rows.push_back(ProductRowText(r));
  HandOver(products_, ticket, kProductList, std::move(rows));
}

void ProductsPageController::FillContractList(int contractClass) {
  FillContracts(contractClass, ++contracts_.latest);
}

void ProductsPageController::FillContracts(int contractClass, uint64_t ticket) {
  // Class 0 keeps the filter empty, which selects every contract; so does a class whose code list
  // comes back empty.
  QString filter;
  if (contractClass == 1 || contractClass == 2)
    filter = d_.bridge->GetMainContracts(contractClass);
  else if (contractClass == 3)
    filter = d_.bridge->GetNightInstruments();
  std::vector<InstrumentRecord> records;
  const int n = QueryInstrumentsByCodes(*d_.bridge, filter, d_.includeOptions(), records);
  if (n <= 0) return;
  std::vector<std::string> rows;
  rows.reserve(records.size());
  for (const InstrumentRecord& r : records) rows.push_back(ContractListRow(r));
  HandOver(contracts_, ticket, kContractList, std::move(rows));
}

void ProductsPageController::OnFirstShown() {
  const int cls = CurrentClass();
  if (cls == 0) FillProductList(0);
  if (cls == 3) FillProductList(1);
  // Assigning to a std::thread that is still joinable would end the program.
  JoinFill();
  // The number is taken here, so any later choice on this thread outranks
  // this fill however late the thread starts.
  const uint64_t ticket = ++contracts_.latest;
  firstFill_ = std::thread([this, cls, ticket] { FillContracts(cls, ticket); });
}

void ProductsPageController::OnContractClassSelected(int index) {
  // The index is stored, while the fills go by the item data behind it.
  d_.settings.Write(QStringLiteral("ProductInstrumentTypeID"), QString::number(index));
  const int cls = d_.page->contractClass->itemData(index).toInt();
  if (cls == 0) FillProductList(0);
  if (cls == 3) FillProductList(1);
  FillContractList(cls);
}

void ProductsPageController::OnUpdateNightProductsClicked() {
  const bool yes = d_.prompts->Question(
      QStringLiteral("您是否确定现在更新品种夜盘状态？\r\n"
                     "提示1：有效的更新品种夜盘时间是夜盘开始后至早盘开始前（21：00-8：00）；\r\n"
                     "提示2：更新主力与次主力之前请订阅全部合约行情！"),
      QStringLiteral("提示："));
  if (!yes) return;
  d_.bridge->UpdateNightProducts();
  const int cls = CurrentClass();
  if (cls == 0) FillProductList(0);
  if (cls == 3) FillProductList(1);
}

void ProductsPageController::OnUpdateMainContractsClicked() {
  const bool yes = d_.prompts->Question(
      QStringLiteral("您是否确定现在更新主力与次主力合约状态？\r\n"
                     "提示1：有效的更新主力与次主力合约时间是下午收盘至夜盘初始行情之间（15：30-19：30）；\r\n"
                     "提示2：更新主力与次主力之前请订阅全部合约行情！"),
      QStringLiteral("提示："));
  if (!yes) return;
  d_.bridge->UpdateMainContracts();
  FillContractList(CurrentClass());
}

void ProductsPageController::OnUpdateExchangesClicked() { d_.bridge->QueryExchanges(); }

void ProductsPageController::OnUpdateProductsClicked() { d_.bridge->QueryProducts(d_.includeOptions()); }

void ProductsPageController::OnUpdateInstrumentsClicked() {
  d_.bridge->QueryInstruments(d_.includeOptions());
  FillContractList(CurrentClass());
}

// Neither list is refilled here; a fill reads the flag when it queries.
void ProductsPageController::OnIncludeOptionsClicked(bool checked) {
  d_.settings.WriteFlag(QStringLiteral("IsQiQuanData"), checked);
  if (d_.setIncludeOptions) d_.setIncludeOptions(checked);
}

}  // namespace velquist
