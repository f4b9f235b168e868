// A test fixture for the products, data centre and picker handlers: the
// main window over the fake engine (WindowTest) with PageHandlers wired in
// as the program wires them, plus record builders and the screenshot folder.
#pragma once

#include <QImage>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrevin/reference_records.h"
#include "Velquist/app/window_fixture.h"
#include "Velquist/pages/contract_picker.h"
#include "Velquist/pages/data_centre_controller.h"
#include "Velquist/pages/page_handlers.h"
#include "Velquist/pages/products_page_controller.h"
#include "Velquist/testing/screenshots.h"

namespace velquist::testing {

// Zeroing the record and copying at most size - 1 bytes keeps every text terminated, with longer
// input cut off. The product name is converted from UTF-8 to the ANSI text the records hold, and
// fills both the underlying and the instrument name.
inline InstrumentRecord Instrument(const char* id, const char* product, const char* productName,
                                   const char* exchange, int mainSecond = 0, char cls = '1') {
  InstrumentRecord r{};
  std::strncpy(r.InstrumentID, id, sizeof r.InstrumentID - 1);
  std::strncpy(r.ProductID, product, sizeof r.ProductID - 1);
  const std::string name = ostrevin::Utf8ToAnsi(productName);
  std::strncpy(r.UnderlyingInstrID, name.c_str(), sizeof r.UnderlyingInstrID - 1);
  std::strncpy(r.InstrumentName, name.c_str(), sizeof r.InstrumentName - 1);
  std::strncpy(r.ExchangeID, exchange, sizeof r.ExchangeID - 1);
  r.ProductClass = cls;
  r.IsMainSecond = static_cast<uint8_t>(mainSecond);
  r.IsTrading = '1';
  r.VolumeMultiple = 10;
  r.PriceTick = 1;
  std::strcpy(r.ExpireDate, "20260115");
  return r;
}

// Follows the same rules as Instrument(): zeroed, cut to fit, name in ANSI.
inline ProductRecord Product(const char* id, const char* name, const char* exchange, char cls = '1') {
  ProductRecord r{};
  std::strncpy(r.ProductID, id, sizeof r.ProductID - 1);
  const std::string gbk = ostrevin::Utf8ToAnsi(name);
  std::strncpy(r.ProductName, gbk.c_str(), sizeof r.ProductName - 1);
  std::strncpy(r.ExchangeID, exchange, sizeof r.ExchangeID - 1);
  r.ProductClass = cls;
  r.VolumeMultiple = 10;
  r.PriceTick = 1;
  r.IsNightTradingFlag = '1';
  r.ProductTradStatus = '2';
  return r;
}

// Hooks PageHandlers into WindowTest's opening sequence: built in BeforeController, when the
// window exists and the hooks can still be filled, and attached in AfterController.
class PagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fake_.setQueryFiltering(1);
  }
  void TearDown() override {
    // The handlers hold plain pointers to the window and the bridge, so they go before the base
    // class takes those down. This also joins a fill that is still running.
    pages_.reset();
    WindowTest::TearDown();
  }
  void BeforeController(MainWindowDeps& d) override {
    PageHandlersDeps pd;
    pd.window = window_.get();
    pd.bridge = bridge_.get();
    pd.state = &state_;
    pd.settings = d.settings;
    pd.prompts = &prompts_;
    pd.sink = &sink_;
    // May run on the filling thread, so set listGate_ before the fill starts. A gate that blocks
    // holds the fill at this point. The id is an offset from 102: list 104 is slot kList102 + 2,
    // and ids are not range-checked.
    pd.list = [this](int id) -> ObjectList* {
      if (listGate_) listGate_(id);
      return static_cast<ObjectList*>(vars_[PlotwickSlots::kList102 + (id - 102)]);
    };
    // Each call replaces the previous tab group, so a pointer from an earlier call is dead
    // afterwards.
    pd.createTabGroup401 = [this]() -> TabGroup* {
      tab401_ = std::make_unique<RecordingTabGroup>(remembered401_);
      return tab401_.get();
    };
    pages_ = std::make_unique<PageHandlers>(std::move(pd));
    pages_->AddHooks(d.hooks);
  }
  void AfterController() override { pages_->Attach(controller_); }

  // The window as WindowTest opens it; what the sink delivers is also kept.
  void Open(bool withComponents = true) {
    WindowTest::Open(withComponents);
    // Set after the base Open, when controller_ is there to forward to. Without the forwarding the
    // pages would not react to any delivered message.
    sink_.SetHandler([this](const FeedbackMessage& m) {
      delivered_.push_back(m);
      controller_->OnFeedbackMessage(m);
    });
  }
  // Delivered messages of one code: their payloads as text.
  QStringList Delivered(int code) {
    // The payload is taken with its explicit size, so it needs no terminator, and is decoded from
    // GBK.
    QStringList out;
    for (const FeedbackMessage& m : delivered_)
      if (m.code == code) out << FromGbk(std::string_view(m.payload.constData(), static_cast<size_t>(m.payload.size())));
    return out;
  }

  // R must be the record type that belongs to the query, since the rows are handed over as raw
  // bytes. The count and byte size come from the same vector; an empty one gives 0 and 0.
  template <typename R>
  void Answer(const char* type, const std::vector<R>& rows) {
    fake_.setQueryAnswer(type, static_cast<int>(rows.size()), rows.data(), rows.size() * sizeof(R));
  }
  void Text(const char* op, const std::string& text) { fake_.setText(op, text.c_str()); }
  void Deliver() { sink_.DeliverQueued(); }

  // InstrumentIDs of a list's rows (cell 2), in order.
  QStringList Codes(int listId, int cell = 1) {
    // Cells count from zero, so the default 1 is the second one. A row with too few cells yields
    // an empty string.
    QStringList out;
    for (const std::string& row : List(listId).Rows()) out << FromGbk(row).split('|').value(cell);
    return out;
  }

  ProductsPageController& Products() { return pages_->products(); }
  DataCentreController& Centre() { return pages_->dataCentre(); }
  ContractPickerHost& PickerHost() { return pages_->picker(); }

  // Reset in TearDown and not left to the member order, which would destroy listGate_ and tab401_
  // first.
  std::unique_ptr<PageHandlers> pages_;
  std::unique_ptr<RecordingTabGroup> tab401_;
  int remembered401_ = 0;
  // Runs before a list is handed rows (on the filling thread).
  std::function<void(int)> listGate_;
  std::vector<FeedbackMessage> delivered_;
};

}  // namespace velquist::testing
