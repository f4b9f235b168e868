// ObjectMarket (kind 205): the quote panel of one instrument. A host makes
// it with NewCreate_Object(&variable, kKindObjectMarket), places it with
// Create, names the instrument with SetInstrument and feeds it that
// instrument's QuoteSnapshot records: through the data entry Create
// returns, through PostPlotwickMessage (the dispatch thread calls the same
// entry), or with PushQuote. Every quote of the shown instrument redraws the
// panel in its display mode: 1 a summary block, 2 a five-level book with
// statistics, 3 the book with the list of recent classified trades.
//
// Threads: PushQuote, UpdateQuote, GetQuoteAddress and GetCode on any
// thread; everything else on the GUI thread. Quotes are applied in the
// order they reach the panel; drawing happens on the GUI thread from a copy
// of the panel's state, at most about once per 16 ms however fast quotes
// arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "plotwick/plotwick.h"

class QWidget;

// Arguments of ObjectMarket::Create, in the order of the panel's operation.
struct MarketCreateArgs {
  QWidget* parent = nullptr;          // the host window that holds the panel
  int32_t id = 0;                     // ends the settings key "MarketCode<id>"
  const char* code = nullptr;         // GBK; null or empty: the remembered code
  int32_t mode = 0;                   // 1 summary, 2 book, 3 book with trades
  std::optional<RectRecord> bounds;   // none: the parent's whole client area
  std::optional<uint32_t> background; // COLORREF; none: black
  std::optional<uint32_t> textColor;  // COLORREF; none: RGB(223,186,9)
};

// The data entry: any thread; a null record is ignored. Calls after the
// panel's Destroy do nothing.
using MarketDataEntry = std::function<void(const QuoteSnapshot*)>;

class ObjectMarket : public PlotwickObject {
 public:
  // Slot 2. The canvas's window procedure: mouse move, left button
  // down/up/double click (0x200-0x203) and the wheel (0x20A) are consumed
  // (1); anything else is not (0).
  virtual intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Slot 3. Data entry. A quote whose InstrumentID is not the shown code
  // byte for byte changes nothing. Otherwise it becomes the current quote
  // (the former one the previous quote); outside mode 1 a rise of Volume
  // adds a classified trade; then the panel is redrawn.
  virtual void PushQuote(const QuoteSnapshot* quote) = 0;
  // Slot 4. Makes the panel's canvas in args.parent and draws once; the code
  // (the given one, else "MarketCode<id>" of section "ObjectMarket" in
  // Plotwick.ini) is written back to that key and registered for the
  // dispatch thread. Returns the data entry; an empty one before
  // Create_Plotwick or without a parent. A second Create changes nothing.
  virtual MarketDataEntry Create(const MarketCreateArgs& args) = 0;
  // Slot 5. PushQuote.
  virtual void UpdateQuote(const QuoteSnapshot* quote) = 0;
  // Slot 6. Address of a copy of the current quote taken under the panel's
  // lock at this call; it stays valid until Destroy and changes only at the
  // next GetQuoteAddress.
  virtual intptr_t GetQuoteAddress() = 0;
  // Slot 7. The panel's canvas; null before Create and once it is gone.
  virtual QWidget* GetHandle() = 0;
  // Slot 8. Moves the canvas to left, top, width, height of the parent's
  // client area; the trade list then keeps floor((height - 260) / 18) rows
  // beyond its batch of 20. Nothing before Create or with a null record.
  virtual void SetBounds(const RectRecord* bounds) = 0;
  // Slot 9. True while the canvas exists.
  virtual bool IsCreated() = 0;
  // Slot 10. The shown code (GBK).
  virtual std::string GetCode() = 0;
  // Slot 11. Name := product's ProductName, code := instrument's
  // InstrumentID, price decimals := CountDecimals(product's PriceTick).
  // Writes the code to the settings key, points the panel's dispatch entry
  // at it, empties the trade list and measures the next trade against the
  // whole day. Nothing when either record is null.
  virtual void SetInstrument(const ProductRecord* product, const InstrumentRecord* instrument) = 0;
  // Slot 12. Keeps the four values (the float64 truncated); nothing drawn
  // depends on them. Redraws.
  virtual void SetDisplayOptions(int64_t value1, double value2, int32_t value3, int32_t value4) = 0;
  // Slot 13. Redraws the panel in its display mode.
  virtual void Repaint() = 0;
  // Slot 14. Draws display mode 1 over the panel's picture and shows it.
  virtual void DrawSummary() = 0;
  // Slot 15. Draws the book (mode 2), with the trade list when withTrades is
  // non-zero and the mode is 3, over the panel's picture and shows it.
  virtual void DrawBook(int32_t withTrades) = 0;

 protected:
  ~ObjectMarket() = default;
};
