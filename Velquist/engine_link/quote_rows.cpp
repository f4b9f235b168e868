/*
 * Decides which quotes become list rows and passes the formatted text to the list. A live quote is
 * copied, tested by WantsRow against the shown, removed and visible sets, then formatted and
 * upserted; a report of visible keys replaces the visible set and may fetch cached snapshots that
 * go through the same Upsert. Separate mutexes guard the list pointer, the shown and removed sets,
 * the visible set and the refresh state. Each is released before the list or the cache query is
 * called.
 */
#include "Velquist/engine_link/quote_rows.h"

#include <chrono>
#include <cstring>

#include "common/text.h"
#include "plotwick/object_list.h"
#include "Velquist/engine_link/quote_row.h"

namespace velquist {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

QuoteRows::QuoteRows(CacheQuery query, SubscribedTest subscribed, Clock clock)
    : query_(std::move(query)),
      subscribed_(std::move(subscribed)),
      clock_(clock ? std::move(clock) : Clock(SteadyMs)),
      visible_(std::make_shared<const CodeSet>()) {}

void QuoteRows::SetList(ObjectList* list) {
  std::lock_guard<std::mutex> lock(listMutex_);
  list_ = list;
}

std::vector<std::string> QuoteRows::CodesOfKeys(std::string_view keys) {
  std::vector<std::string> codes;
  size_t start = 0;
  while (start < keys.size()) {
    size_t comma = keys.find(',', start);
    if (comma == std::string_view::npos) comma = keys.size();
    std::string_view entry = keys.substr(start, comma - start);
    // An entry needs at least one character after "@_", so "@_" alone and entries without the
    // prefix are skipped.
    if (entry.size() > 2 && entry.substr(0, 2) == "@_") codes.emplace_back(entry.substr(2));
    start = comma + 1;
  }
  return codes;
}

// Gives true for a code's first quote, and after that only while the code is visible. It also
// records the code as shown, so a second call can answer differently from the first.
bool QuoteRows::WantsRow(const std::string& code) {
  {
    std::unique_lock<std::mutex> lock(shownMutex_);
    if (removed_.count(code)) {
      // The callback runs without shownMutex_, so it may take locks of its own without creating a
      // lock order with this one.
      lock.unlock();
      // Subscribed again since: it starts afresh like a new instrument.
      if (!subscribed_ || !subscribed_(code)) return false;
      lock.lock();
      removed_.erase(code);
    }
    // RemoveCode took the code out of shown_ as well, so a resubscribed code is inserted here as
    // new and gets its row even when off screen.
    if (shown_.insert(code).second) return true;
  }
  std::shared_ptr<const CodeSet> visible;
  {
    std::lock_guard<std::mutex> lock(visibleMutex_);
    visible = visible_;
  }
  return visible->count(code) != 0;
}

void QuoteRows::Upsert(const QuoteSnapshot& q) {
  const std::string row = FormatQuoteRow(q);
  ObjectList* list;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    list = list_;
  }
  // The list lives until the engine is gone (the program's exit order), so
  // a pointer read here stays valid for the call.
  if (list) list->UpsertRow(row.c_str());
}

void QuoteRows::OnQuote(const char* code, const QuoteSnapshot* quote) {
  if (!quote) return;
  QuoteSnapshot copy;
  std::memcpy(&copy, quote, sizeof copy);  // before anything else: b dies with the call
  // The view is bounded by the field size. This id only decides admission; the row text and its
  // key come from the InstrumentID in the copy.
  std::string id = code ? std::string(ostrevin::FieldView(code, sizeof copy.InstrumentID))
                        : std::string(ostrevin::FieldView(copy.InstrumentID));
  if (id.empty()) return;
  if (!WantsRow(id)) return;
  Upsert(copy);
}

void QuoteRows::RemoveCode(const std::string& code) {
  if (code.empty()) return;
  {
    // Both sets change before the row is removed, so quotes tested from here on are refused unless
    // the code is subscribed again.
    std::lock_guard<std::mutex> lock(shownMutex_);
    shown_.erase(code);
    removed_.insert(code);
  }
  ObjectList* list;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    list = list_;
  }
  if (list) list->RemoveRow(QuoteRowKey(code).c_str());
}

bool QuoteRows::IsShown(const std::string& code) const {
  std::lock_guard<std::mutex> lock(shownMutex_);
  return shown_.count(code) != 0;
}

bool QuoteRows::IsVisible(const std::string& code) const {
  std::lock_guard<std::mutex> lock(visibleMutex_);
  return visible_->count(code) != 0;
}

void QuoteRows::OnVisibleKeys(int reason, std::string_view keys) {
  std::vector<std::string> codes = CodesOfKeys(keys);
  auto next = std::make_shared<const CodeSet>(codes.begin(), codes.end());
  {
    // Done ahead of the early returns below, so live quotes follow the new screen even when no
    // refresh is made.
    std::lock_guard<std::mutex> lock(visibleMutex_);
    visible_ = next;
  }

  std::string request;
  {
    std::lock_guard<std::mutex> lock(refreshMutex_);
    // The first report becomes its own baseline, so none of its codes count as new and nothing is
    // fetched.
    if (!previousVisible_ || previousVisible_->empty()) previousVisible_ = next;
    const int64_t now = clock_();
    // Rows appended by arriving quotes are current already; scrolling
    // fetches at most once a second.
    if (reason == 1) return;
    // After a refresh at 105000, a call at 105300 stops here and one at 106000 goes on.
    if (refreshedOnce_ && now - lastRefreshMs_ < 1000) return;
    refreshedOnce_ = true;
    lastRefreshMs_ = now;
    for (const std::string& c : codes)
      if (!previousVisible_->count(c)) request += c + ",";
    // A throttled call does not get this far, so codes it scrolled in still count as new at the
    // next refresh.
    previousVisible_ = next;
  }
  if (request.empty() || !query_) return;
  for (const QuoteSnapshot& q : query_(request)) {
    std::string id(ostrevin::FieldView(q.InstrumentID));
    {
      std::lock_guard<std::mutex> lock(shownMutex_);
      // The query ran without shownMutex_, so a code may have been removed in the meantime.
      if (removed_.count(id)) continue;
      shown_.insert(id);
    }
    Upsert(q);
  }
}

}  // namespace velquist
