// TestDataCenter: a fixed series of queries against a data centre, each
// answer written to the log for the host to show.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/share/dc_client.h"
#include "OstrevinService/service/slots.h"
#include "common/text.h"
#include "ostrevin/reference_records.h"

namespace ostrevin {

namespace {

// "%.2f" of the exact value without the locale; non-finite values as 0.00.
struct Price {
  // Used as a temporary inside a log call: text lives in the object itself, so it stays valid
  // until the full statement ends. Price(3500.5).text is "3500.50", and NaN or an infinity gives
  // "0.00".
  explicit Price(double v) {
    if (!std::isfinite(v)) v = 0;
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that makes 313 characters. The conversion therefore cannot run out of room, and the byte
    // held back leaves space for the terminator.
    auto r = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 2);
    *r.ptr = '\0';
  }
  char text[352];
};

// Index of the first of the last five of n items.
int32_t LastFive(int32_t n) { return n > 5 ? n - 5 : 0; }

// n must not exceed bars.size(), since the elements are indexed unchecked. With n = 8 the loop
// logs 3 to 7, and the printed index is the position in the whole answer.
void LogBars(const char* kind, int32_t n, const std::vector<KlineBar>& bars) {
  for (int32_t i = LastFive(n); i < n; ++i)
    WriteLogf("QVAPI调试：%s[%d] 时间戳=%llu 收盘价=%s 成交量=%llu", kind, i,
              static_cast<unsigned long long>(bars[i].timestamp), Price(bars[i].close).text,
              static_cast<unsigned long long>(bars[i].volume));
}

// Records of one type (Products, Instruments); -2 on failure.
template <typename Record>
int32_t FetchReference(DataCenterClient& dc, int32_t type, std::vector<Record>* out) {
  QueryRequest r = NewDataCenterRequest(dc, type);
  std::vector<char> data;
  int32_t count = 0;
  // The result is not tested here; it goes on with data and count to TakeDataCenterRecords, which
  // settles the return value for both good and failed queries.
  int64_t result = SendQueryRequest(dc, r, &data, &count, 10);
  return TakeDataCenterRecords(result, data, count, out);
}

// The member pointer picks the id field, so one body serves both record types, with N deduced from
// the array. countLine must hold one %d, and itemLine a %d followed by a %s: the compiler's check
// of non-literal formats is switched off below.
template <typename Record, size_t N>
void LogReference(DataCenterClient& dc, int32_t type, char (Record::*id)[N], const char* countLine,
                  const char* itemLine) {
  std::vector<Record> records;
  int32_t n = FetchReference(dc, type, &records);
  // A failed query and an empty answer look the same in the log: neither leaves a line.
  if (n <= 0) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  WriteLogf(countLine, n);
  for (int32_t i = LastFive(n); i < n; ++i) {
    // The copy gives %s a terminated string and keeps it alive through the log call.
    std::string text(FieldView(records[i].*id));
    WriteLogf(itemLine, i, text.c_str());
  }
#pragma GCC diagnostic pop
}

}  // namespace

// Runs the queries one after another on the caller's thread. Only a failed connection ends the
// series early; a query that fails or finds nothing is passed over. The closing log line therefore
// means that the end was reached, not that each query had data. Stopping the client is left to
// StopDataCenterClient.
void DemoInner(DataCenterClient& dc, const char* address, const char* instrument, const char* day) {
  WriteLogf("QVAPI调试：DemoInner 开始执行");
  if (ConnectDataCenter(dc, address) != 1) return;

  std::vector<TickRecord> ticks;
  int32_t n = FetchTicks(dc, instrument, day, &ticks);
  if (n > 0) {
    WriteLogf("QVAPI调试：Tick查询成功，总条数=%d", n);
    for (int32_t i = LastFive(n); i < n; ++i) {
      const TickRecord& t = ticks[i];
      // Each Price is its own temporary with its own buffer, so four of them can be formatted in
      // one call without overwriting each other.
      WriteLogf("QVAPI调试：Tick[%d] ts=%lld ms=%hu last=%s open=%s high=%s low=%s", i,
                static_cast<long long>(t.timestamp), static_cast<unsigned short>(t.millisec),
                Price(t.lastPrice).text, Price(t.openPrice).text, Price(t.highestPrice).text,
                Price(t.lowestPrice).text);
    }
  }

  // One buffer serves both lists; the flag selects the tick days (true) or the 5-second days
  // (false).
  std::vector<char> days;
  // The day list has no terminator: it is logged by its length.
  if (FetchTradingDays(dc, instrument, true, &days) > 0)
    WriteLogf("QVAPI调试：%s Tick交易日列表：%.*s", instrument, static_cast<int>(days.size()), days.data());
  if (FetchTradingDays(dc, instrument, false, &days) > 0)
    WriteLogf("QVAPI调试：%s Sec5交易日列表：%.*s", instrument, static_cast<int>(days.size()), days.data());

  // The four bar queries share bars and n, so each result has to be logged before the next fetch.
  // The period numbers 1 to 4 stand for the 5-second, 1-minute, 5-minute and day bars, and only
  // the first query is given the day.
  std::vector<KlineBar> bars;
  if ((n = FetchKlines(dc, instrument, day, 1, &bars)) > 0) {
    WriteLogf("QVAPI调试：Sec5 K线查询成功，总根数=%d", n);
    LogBars("Sec5", n, bars);
  }
  if ((n = FetchKlines(dc, instrument, "", 2, &bars)) > 0) {
    WriteLogf("QVAPI调试：Min1 1分钟K线查询成功，总根数=%d", n);
    LogBars("Min1", n, bars);
  }
  if ((n = FetchKlines(dc, instrument, "", 3, &bars)) > 0) {
    WriteLogf("QVAPI调试：Min5 5分钟K线查询成功，总根数=%d", n);
    LogBars("Min5", n, bars);
  }
  if ((n = FetchKlines(dc, instrument, "", 4, &bars)) > 0) {
    WriteLogf("QVAPI调试：Day 日线K线查询成功，总根数=%d", n);
    LogBars("Day", n, bars);
  }

  LogReference(dc, kQueryProducts, &ProductRecord::ProductID,
               "QVAPI调试：品种列表查询成功，品种总数=%d", "QVAPI调试：Product[%d] 品种代码=%s");
  LogReference(dc, kQueryInstruments, &InstrumentRecord::InstrumentID,
               "QVAPI调试：合约列表查询成功，合约总数=%d", "QVAPI调试：Instrument[%d] 合约代码=%s");

  struct ListLine {
    int32_t type;
    const char* line;
  };
  // Each text is used as a format with the fetched list as its one argument, so a new entry needs
  // exactly one %s.
  static const ListLine kLists[] = {
      {kQueryMainIns, "QVAPI调试：主力合约列表：%s"},
      {kQuerySubMainIns, "QVAPI调试：次主力合约列表：%s"},
      {kQueryNightProduct, "QVAPI调试：夜盘品种列表：%s"},
      {kQuerySubscribedSymbol, "QVAPI调试：已订阅合约标识串：%s"},
  };
  std::string text;
  for (const ListLine& l : kLists) {
    if (!FetchTextList(dc, l.type, &text)) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    WriteLogf(l.line, text.c_str());
#pragma GCC diagnostic pop
  }

  std::vector<QuoteSnapshot> quotes;
  // Instruments are joined by commas: "rb2505" becomes "rb2505,au2701".
  std::string list = std::string(instrument) + ",au2701";
  n = FetchApiMarketCache(dc, list.c_str(), &quotes);
  // Unlike the queries above, this one logs a line of its own when it fails or returns no
  // snapshot.
  if (n <= 0) {
    WriteLogf("QVAPI调试：目标合约无内存行情缓存快照");
  } else {
    WriteLogf("QVAPI调试：内存行情缓存查询成功，快照总数=%d", n);
    for (int32_t i = LastFive(n); i < n; ++i) {
      std::string id(FieldView(quotes[i].InstrumentID));
      WriteLogf("QVAPI调试：缓存快照[%d] 合约=%s 最新价=%s 总成交量=%d", i, id.c_str(),
                Price(quotes[i].LastPrice).text, quotes[i].Volume);
    }
  }
  WriteLogf("QVAPI调试：DemoInner 全部接口测试执行完毕");
}

namespace slot {

// Returns -1 without an address or instrument, otherwise 0. The 0 only says that the series was
// started: DemoInner reports nothing back, so a refused connection also ends in 0 and the outcome
// has to be read from the log. A null day is replaced by an empty text.
int TestDataCenter(DataCenterClient& dc, const char* address, const char* instrument, const char* day) {
  if (!address || !instrument) return -1;
  DemoInner(dc, address, instrument, day ? day : "");
  return 0;
}

void StopDataCenterClient(DataCenterClient& dc) { StopDataCenter(dc); }

}  // namespace slot

}  // namespace ostrevin
