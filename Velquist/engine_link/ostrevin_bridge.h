// OstrevinBridge: the program's only way to the engine.
//
// Construction dlopens the engine library (RTLD_NOW | RTLD_NODELETE; it is
// never closed), looks up "CreateDataClass" and creates the engine object.
// When the library, the symbol or the object is missing, the bridge works on
// a NullOstrevinService instead (every operation does nothing: 0, "" or
// nothing) and reports the reason once, with dlerror(), on stderr and as a
// log line to the sink; it shows no box.
//
// Every operation may be called from any thread (the engine's operations are
// thread-safe). Texts go in as GBK copies of the QStrings and every text the
// engine returns is copied into a QString before the operation returns, so
// no engine buffer is ever kept. A path that GBK cannot spell exactly is not
// sent: the operation reports it as a log line and returns 0 (nothing done).
//
// Release() (at exit, after the program's own worker threads are joined)
// calls DeleteDataClass on the created object when the library has one;
// afterwards every operation reaches the null engine. The destructor
// releases too.
#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ostrevin/ostrevin_service.h"
#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "Velquist/engine_link/null_ostrevin_service.h"

namespace velquist {

class AppState;
class FeedbackSink;
class Prompts;

class OstrevinBridge {
 public:
  // libraryPath: absolute path of libOstrevin.so. state, prompts and sink
  // must outlive the bridge.
  OstrevinBridge(const std::string& libraryPath, AppState& state, Prompts& prompts,
                 FeedbackSink& sink);
  ~OstrevinBridge();
  OstrevinBridge(const OstrevinBridge&) = delete;
  OstrevinBridge& operator=(const OstrevinBridge&) = delete;

  // True while a real engine object is bound.
  bool IsBound() const;
  // DeleteDataClass (when bound and the library exports it); idempotent.
  void Release();

  int SetShareServices(bool http, bool tcp);
  int SetStorageOptions(bool ticks, bool sec5, bool min1, bool min5, bool day, bool marketCacheDb);
  void SetTickFullMode(bool on);
  void SetFileLog(bool on);
  // Engine result (the market-data API's address > 0, or -1..-8).
  int Init(const QString& flowPath, const QString& dataPath, HostCallback callback);
  int ConnectMarket(const QString& front, bool simulated);
  int ReconnectMarket(const QString& front, bool simulated);
  int DisconnectMarket();

  // Subscription registries. A registry is an ordered set of exact
  // (case-sensitive) codes; registry '1' is the first, any other character
  // the second (the program uses only the default '2').
  //
  // Subscribe: refused (-1, a prompt "与行情服务器的连接已断开或未连接！请重新连接。")
  // without AppState::MarketLoggedIn. Otherwise "，" becomes "," and one
  // trailing "," is dropped; the normalised text is written back into codes.
  // Codes not yet in the chosen registry (empty ones skipped, repeats sent
  // once) are added and sent in one engine Subscribe with cacheAll. Returns
  // the number sent when the engine returns 0; -1 when nothing is new; else
  // the engine's code, and the call's new entries leave the registry again
  // so a later Subscribe sends them. One mutex covers the registry update,
  // the engine call and the roll-back, so concurrent callers never send a
  // code twice.
  int Subscribe(QString& codes, bool cacheAll, char registry = '2');
  // Same login check and normalisation; codes found in the chosen registry
  // are removed (from both when registry is '1') and sent. The count sent on
  // engine 0; -1 when none was registered; else the engine's code, and the
  // removed entries return where they were.
  int Unsubscribe(QString& codes, char registry = '2');
  // True when code is in either registry; no engine call.
  bool IsSubscribed(const QString& code) const;
  // Sends the first registry's codes with the last cache-all flag: the count
  // on engine 0, -1 when that registry is empty, else the engine's code. The
  // registries do not change.
  int SubscribeRegistered();

  void SetMarketFront(const QString& front);
  void SetTickFlushSeconds(int seconds);
  void SetKlineFlushSeconds(int seconds);
  QString GetTradingDay();
  int ConnectTrade(const QString& front, const QString& appId, const QString& authCode,
                   const QString& brokerId, const QString& userId, const QString& flowPath);
  int LoginTrade(const QString& password, bool simulated);
  int LogoutTrade();
  int QueryExchanges();
  int QueryProducts(bool allClasses);
  int QueryInstruments(bool withOptions);
  int QueryDepthMarketData(const QString& instrument);

  // Query views. Each runs one engine Query with its fixed type name; text
  // arguments it has no value for are "" (never null), count 0 and class
  // flag false where it has none. Result <= 0: the output is left exactly as
  // it was. Result n > 0: the output is replaced (one copy of the engine's
  // answer into a new vector swapped in; JSON as a QString). The result is
  // returned unchanged (n records, or the JSON length in bytes: the no-data
  // object {"code":0,"msg":"未查询到任何数据","data":[]} is 45). A positive
  // result with a null answer counts as nothing delivered (0).
  int QueryMarketCache(const QString& codes, std::vector<QuoteSnapshot>& out);
  int QueryApiMarketCache(const QString& codes, std::vector<QuoteSnapshot>& out);
  int QueryExchangeTable(const QString& exchanges, std::vector<ExchangeRecord>& out);
  int QueryProductTable(const QString& exchanges, const QString& products, bool includeOptions,
                        std::vector<ProductRecord>& out);
  int QueryInstrumentTable(const QString& instruments, const QString& products,
                           const QString& exchanges, bool includeOptions,
                           std::vector<InstrumentRecord>& out);
  int QueryTicks(const QString& code, const QString& day, int count, std::vector<TickRecord>& out);
  int QuerySec5Kline(const QString& code, const QString& day, int count, std::vector<KlineBar>& out);
  int QueryTimeMinLine(const QString& code, const QString& day, int count,
                       std::vector<TimeMinPoint>& out);
  int QueryMin1Kline(const QString& code, const QString& day, int count, std::vector<KlineBar>& out);
  int QueryMin5Kline(const QString& code, const QString& day, int count, std::vector<KlineBar>& out);
  int QueryDayKline(const QString& code, const QString& day, int count, std::vector<KlineBar>& out);
  int QueryMarketCacheJson(const QString& codes, QString& out);
  int QueryExchangeTableJson(const QString& exchanges, QString& out);
  int QueryProductTableJson(const QString& exchanges, const QString& products, bool includeOptions,
                            QString& out);
  int QueryInstrumentTableJson(const QString& instruments, const QString& products,
                               const QString& exchanges, bool includeOptions, QString& out);
  int QueryTicksJson(const QString& code, const QString& day, int count, QString& out);
  int QuerySec5KlineJson(const QString& code, const QString& day, int count, QString& out);
  int QueryTimeMinLineJson(const QString& code, const QString& day, int count, QString& out);
  int QueryMin1KlineJson(const QString& code, const QString& day, int count, QString& out);
  int QueryMin5KlineJson(const QString& code, const QString& day, int count, QString& out);
  int QueryDayKlineJson(const QString& code, const QString& day, int count, QString& out);

  QString GetCtpApiVersion();
  QString GetVersion();
  void BroadcastMessage(const QString& text);
  // The one HTTP key rule: 5 to 64 characters, each of A-Z a-z 0-9 - . _ ~
  // (a request's value ends at "&" or a blank, and a URL carries no GBK).
  // True and sent to the engine when key passes; false and nothing sent
  // otherwise (the caller tells the user).
  bool SetHttpKey(const QString& key);
  static bool IsValidHttpKey(const QString& key);
  int ImportTdxKlines(const QString& tdxFolder, bool day, bool min1, bool min5);
  int UpdateMainContracts();
  int UpdateNightProducts();
  // The class lists: each call and its copy run under one lock, so callers
  // on different threads never read a buffer another call is rewriting.
  QString GetMainContracts(int kind);
  QString GetProductInstruments(const QString& products);
  QString GetNightProducts();
  QString GetNightInstruments();
  QString GetNightMainContracts(int kind);
  void SetCacheInstruments(const QString& codes);
  int TestDataCenter(const QString& address, const QString& instrument, const QString& day);

 private:
  struct Registry {
    std::vector<std::string> order;
    std::unordered_set<std::string> members;
    bool Contains(const std::string& c) const { return members.count(c) != 0; }
    void Add(const std::string& c);
    // Index it had, or -1.
    long Remove(const std::string& c);
    void InsertAt(long index, const std::string& c);
  };

  OstrevinService& Engine() const { return *engine_.load(std::memory_order_acquire); }
  bool CheckLogin();
  static std::vector<std::string> NormaliseCodes(QString& codes);
  bool PathArg(const QString& path, std::string* gbk);
  template <typename T>
  int RecordView(const char* type, const QString& instruments, const QString& products,
                 const QString& exchangeOrDay, int count, bool classFlag, std::vector<T>& out);
  int JsonView(const char* type, const QString& instruments, const QString& products,
               const QString& exchangeOrDay, int count, bool classFlag, QString& out);

  AppState& state_;
  Prompts& prompts_;
  FeedbackSink& sink_;
  NullOstrevinService null_;
  void* module_ = nullptr;
  OstrevinService* created_ = nullptr;
  std::atomic<OstrevinService*> engine_{&null_};
  std::mutex releaseMutex_;
  // The class-list texts (main contracts, night lists, product instruments)
  // live in engine buffers that the next call of any thread rewrites: the
  // call and its copy run one at a time.
  std::mutex textMutex_;

  // Guards both registries and lastCacheFlag_. Recursive: the engine may log
  // on the calling thread inside Subscribe, and a handler may ask IsSubscribed.
  mutable std::recursive_mutex registryMutex_;
  Registry first_, second_;
  bool lastCacheFlag_ = false;
};

}  // namespace velquist
