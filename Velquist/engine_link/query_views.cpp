// The query views of OstrevinBridge: one engine Query each, its answer
// copied out before anything else can run on this thread (the engine reuses
// its per-thread buffer at the next Query).
#include <cstring>

#include "Velquist/app/gbk_text.h"
#include "Velquist/engine_link/ostrevin_bridge.h"

namespace velquist {

// Shared path of the record views. Returns the engine's own number: positive is the count of
// records now in out, while zero or negative means out was not touched. T must be the record type
// the engine delivers for this type name, since nothing here compares the two.
template <typename T>
int OstrevinBridge::RecordView(const char* type, const QString& instruments, const QString& products,
                               const QString& exchangeOrDay, int count, bool classFlag,
                               std::vector<T>& out) {
  char* answer = nullptr;
  // The GBK strings are temporaries that live until the end of this statement, long enough for the
  // call. The final false asks for binary records instead of JSON.
  int n = Engine().Query(&answer, type, ToGbk(instruments).c_str(), ToGbk(products).c_str(),
                         ToGbk(exchangeOrDay).c_str(), count, classFlag, false);
  if (n <= 0) return n;
  // A positive count without a buffer is treated as no data, so the copy below never reads from
  // null.
  if (!answer) return 0;
  // n counts records, not bytes: with n = 2 the vector gets two elements and 2 * sizeof(T) bytes
  // are copied.
  std::vector<T> fresh(static_cast<size_t>(n));
  // A byte copy asks nothing of the alignment of answer, which is only a char pointer.
  std::memcpy(static_cast<void*>(fresh.data()), answer, static_cast<size_t>(n) * sizeof(T));
  // The swap comes last, so out changes only once the copy is complete. Old contents are replaced,
  // not extended: nine old ticks and an answer of two leave two.
  out.swap(fresh);
  return n;
}

// The text counterpart of RecordView, with the same rule for zero, negative and null answers. Here
// n is a length in GBK bytes, and it is returned unchanged, so it can differ from out.size(): a
// 45-byte answer with eight Chinese characters decodes to 37 characters.
int OstrevinBridge::JsonView(const char* type, const QString& instruments, const QString& products,
                             const QString& exchangeOrDay, int count, bool classFlag, QString& out) {
  char* answer = nullptr;
  int n = Engine().Query(&answer, type, ToGbk(instruments).c_str(), ToGbk(products).c_str(),
                         ToGbk(exchangeOrDay).c_str(), count, classFlag, true);
  if (n <= 0) return n;
  if (!answer) return 0;
  // strnlen stops at the first NUL but never looks past n bytes, so the text may come with or
  // without a terminator. FromGbk then builds a QString that no longer depends on the engine's
  // buffer.
  out = FromGbk(std::string_view(answer, strnlen(answer, static_cast<size_t>(n))));
  return n;
}

// Only the first text slot is used; the products and exchange slots go out empty and the count is
// 0.
int OstrevinBridge::QueryMarketCache(const QString& codes, std::vector<QuoteSnapshot>& out) {
  return RecordView("MarketCache", codes, QString(), QString(), 0, false, out);
}
// Delivers the same record type as QueryMarketCache; the type name alone selects the other cache.
int OstrevinBridge::QueryApiMarketCache(const QString& codes, std::vector<QuoteSnapshot>& out) {
  return RecordView("APIMarketCache", codes, QString(), QString(), 0, false, out);
}
// The exchange list travels in the third text slot, which the tick and bar views use for the day.
int OstrevinBridge::QueryExchangeTable(const QString& exchanges, std::vector<ExchangeRecord>& out) {
  return RecordView("Exchanges", QString(), QString(), exchanges, 0, false, out);
}
int OstrevinBridge::QueryProductTable(const QString& exchanges, const QString& products,
                                      bool includeOptions, std::vector<ProductRecord>& out) {
  // RecordView takes products before exchanges, the reverse of this method's parameters. Both are
  // QString, so a mix-up would still compile. includeOptions becomes the class flag.
  return RecordView("Products", QString(), products, exchanges, 0, includeOptions, out);
}
int OstrevinBridge::QueryInstrumentTable(const QString& instruments, const QString& products,
                                         const QString& exchanges, bool includeOptions,
                                         std::vector<InstrumentRecord>& out) {
  return RecordView("Instruments", instruments, products, exchanges, 0, includeOptions, out);
}
// day and count are passed on without checks, here and in the bar views below, so the meaning of
// an empty day, 0 or -1 is left to the engine.
int OstrevinBridge::QueryTicks(const QString& code, const QString& day, int count,
                               std::vector<TickRecord>& out) {
  return RecordView("Ticks", code, QString(), day, count, false, out);
}
// The four bar views share KlineBar and differ only in the type name they send.
int OstrevinBridge::QuerySec5Kline(const QString& code, const QString& day, int count,
                                   std::vector<KlineBar>& out) {
  return RecordView("Sec5Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryTimeMinLine(const QString& code, const QString& day, int count,
                                     std::vector<TimeMinPoint>& out) {
  return RecordView("TimeMinLine", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryMin1Kline(const QString& code, const QString& day, int count,
                                   std::vector<KlineBar>& out) {
  return RecordView("Min1Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryMin5Kline(const QString& code, const QString& day, int count,
                                   std::vector<KlineBar>& out) {
  return RecordView("Min5Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryDayKline(const QString& code, const QString& day, int count,
                                  std::vector<KlineBar>& out) {
  return RecordView("DayKline", code, QString(), day, count, false, out);
}

// From here on each view sends the same arguments as its record namesake; only the JSON flag set
// in JsonView differs.
int OstrevinBridge::QueryMarketCacheJson(const QString& codes, QString& out) {
  return JsonView("MarketCache", codes, QString(), QString(), 0, false, out);
}
int OstrevinBridge::QueryExchangeTableJson(const QString& exchanges, QString& out) {
  return JsonView("Exchanges", QString(), QString(), exchanges, 0, false, out);
}
int OstrevinBridge::QueryProductTableJson(const QString& exchanges, const QString& products,
                                          bool includeOptions, QString& out) {
  // Same reordering as in QueryProductTable: products first, then exchanges.
  return JsonView("Products", QString(), products, exchanges, 0, includeOptions, out);
}
int OstrevinBridge::QueryInstrumentTableJson(const QString& instruments, const QString& products,
                                             const QString& exchanges, bool includeOptions,
                                             QString& out) {
  return JsonView("Instruments", instruments, products, exchanges, 0, includeOptions, out);
}
int OstrevinBridge::QueryTicksJson(const QString& code, const QString& day, int count, QString& out) {
  return JsonView("Ticks", code, QString(), day, count, false, out);
}
int OstrevinBridge::QuerySec5KlineJson(const QString& code, const QString& day, int count,
                                       QString& out) {
  return JsonView("Sec5Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryTimeMinLineJson(const QString& code, const QString& day, int count,
                                         QString& out) {
  return JsonView("TimeMinLine", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryMin1KlineJson(const QString& code, const QString& day, int count,
                                       QString& out) {
  return JsonView("Min1Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryMin5KlineJson(const QString& code, const QString& day, int count,
                                       QString& out) {
  return JsonView("Min5Kline", code, QString(), day, count, false, out);
}
int OstrevinBridge::QueryDayKlineJson(const QString& code, const QString& day, int count,
                                      QString& out) {
  return JsonView("DayKline", code, QString(), day, count, false, out);
}

}  // namespace velquist
