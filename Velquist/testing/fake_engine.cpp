// A fake libOstrevin.so: records what the host asks and answers as told.
// See fake_engine.h for the control functions.
#include "Velquist/testing/fake_engine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ostrevin/ostrevin_service.h"
#include "ostrevin/reference_records.h"

// C linkage keeps the plain names that a host looks up in the library, and default visibility
// exports them even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// result is what Query returns and data is what it hands out. The two are set independently, so a
// test can give a result that does not follow from the size of the data.
struct QueryAnswer {
  int result = 0;
  std::string data;
};

// mu guards the strings, the maps and filtering. The atomics are read without it, so a callback
// can run while no lock is held. playback belongs to the start and stop functions, which take no
// lock and are meant for one controlling thread.
struct FakeState {
  std::mutex mu;
  std::string log;
  // Backs the pointer that FakeEngine_CallLog returns, so calls logged later do not move the text
  // under the reader.
  std::string logCopy;
  std::map<std::string, int> results;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> textBuffers;
  std::map<std::string, QueryAnswer> answers;
  std::map<std::string, int> delaysMs;
  bool filtering = false;
  std::atomic<HostCallback> callback{nullptr};
  std::atomic<int> live{0};
  std::thread playback;
  std::atomic<bool> playing{false};
  std::atomic<uint64_t> played{0};
};

FakeState& S() {
  static FakeState* s = new FakeState();  // never freed: engine threads may outlive main
  return *s;
}

// Writes to memory and, when the variable is set, to a file that is opened and closed for each
// line, so another process can read it while this one runs. The lock covers both, which keeps
// their order the same. A caller must not hold mu, since it is not recursive.
void Log(const std::string& line) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.log += line;
  s.log += '\n';
  if (const char* path = std::getenv("FAKE_ENGINE_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

int Result(const char* op) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.results.find(op);
  // An operation without a set result answers 0.
  return it == s.results.end() ? 0 : it->second;
}

// Sleeps for the operation's delay: FakeEngine_SetDelay, else
// FAKE_ENGINE_DELAYS ("Op=ms,Op=ms") for a program started by a test.
void Delay(const char* op) {
  int ms = 0;
  {
    // The lock ends with this block, before the sleep, so other threads can go on logging and
    // answering during the delay.
    FakeState& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.delaysMs.find(op);
    if (it != s.delaysMs.end()) ms = it->second;
  }
  // The environment counts whenever the set delay is 0, so setting 0 through FakeEngine_SetDelay
  // does not switch it off.
  if (const char* env = std::getenv("FAKE_ENGINE_DELAYS"); env && ms == 0) {
    const std::string all = env, name = std::string(op) + "=";
    for (size_t at = all.find(name); at != std::string::npos; at = all.find(name, at + 1)) {
      // A match counts only at the start or after a comma, so the tail of a longer name is passed
      // over. In "TestDataCenter=200,DeleteDataClass=50" the second name is found at 19, behind
      // the comma, and atoi reads the 50.
      if (at == 0 || all[at - 1] == ',') {
        ms = std::atoi(all.c_str() + at + name.size());
        break;
      }
    }
  }
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char* Text(const char* op) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // Each operation has its own buffer, and map entries do not move, so asking for one text leaves
  // the pointer given for another intact.
  std::string& buf = s.textBuffers[op];
  // Overwrite the previous answer first: a caller that kept the old pointer
  // now reads garbage, as it would with the engine's static buffers.
  std::fill(buf.begin(), buf.end(), 'X');
  auto it = s.texts.find(op);
  buf = it == s.texts.end() ? std::string() : it->second;
  return buf.c_str();
}

// Keeps a null pointer apart from an empty string in the log, so a test can tell which one the
// host passed.
std::string S_(const char* t) { return t ? std::string(t) : std::string("<null>"); }
std::string B(bool b) { return b ? "1" : "0"; }
std::string I(long long v) { return std::to_string(v); }

// A null array gives an empty text whatever the count says; a null entry inside the array shows as
// "<null>".
std::string Codes(char** ids, int count) {
  std::string out;
  for (int i = 0; ids && i < count; ++i) {
    if (i) out += '|';
    out += S_(ids[i]);
  }
  return out;
}

// Whole codes of a list as the engine reads it: cut at limit bytes, split at ",".
std::vector<std::string> ListCodes(const char* text, size_t limit) {
  std::string t = text ? std::string(text).substr(0, limit) : std::string();
  std::vector<std::string> out;
  size_t start = 0;
  // The end position counts as a start too, so the last code needs no comma behind it. Empty
  // pieces are dropped: "cu2505,,m2505" gives two codes and an empty text gives none.
  while (start <= t.size()) {
    size_t end = t.find(',', start);
    if (end == std::string::npos) end = t.size();
    if (end > start) out.push_back(t.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Compares whole codes byte for byte, so case and spaces matter, and the record's field has to end
// in a null byte.
bool Listed(const std::vector<std::string>& codes, const char* field) {
  for (const auto& c : codes)
    if (c == field) return true;
  return false;
}

// The engine's selection of reference rows: the first non-empty list counts
// (instruments 767 bytes, products 255, exchange 63), the class flag off
// keeps futures ('1') only.
template <typename R>
std::string SelectRows(const std::string& data, const char* instruments, const char* products,
                       const char* exchanges, bool allClasses) {
  const auto ids = ListCodes(instruments, 767);
  const auto prods = ListCodes(products, 255);
  const auto exch = ListCodes(exchanges, 63);
  std::string out;
  // Steps by whole records and ignores a shorter remainder at the end.
  for (size_t at = 0; at + sizeof(R) <= data.size(); at += sizeof(R)) {
    R r;
    // Copied out because the bytes of a string are not guaranteed to be aligned for R.
    std::memcpy(&r, data.data() + at, sizeof(R));
    // The class test comes first, so with the flag off an option stays out even when its code is
    // listed by name.
    if (!allClasses && r.ProductClass != '1') continue;
    bool keep = true;
    // Decided at compile time, so the product version contains no use of InstrumentID. It ignores
    // the instrument list and begins with the products.
    if constexpr (std::is_same_v<R, InstrumentRecord>) {
      // The text decides which list counts, not the codes found in it, so a list holding just ","
      // is in force and keeps no row.
      if (instruments && *instruments) keep = Listed(ids, r.InstrumentID);
      else if (products && *products) keep = Listed(prods, r.ProductID);
      else if (exchanges && *exchanges) keep = Listed(exch, r.ExchangeID);
    } else {
      if (products && *products) keep = Listed(prods, r.ProductID);
      else if (exchanges && *exchanges) keep = Listed(exch, r.ExchangeID);
    }
    if (keep) out.append(data, at, sizeof(R));
  }
  return out;
}

QueryAnswer Filtered(const std::string& type, const QueryAnswer& all, const char* instruments,
                     const char* products, const char* exchanges, bool allClasses) {
  QueryAnswer a;
  if (type == "Instruments") {
    a.data = SelectRows<InstrumentRecord>(all.data, instruments, products, exchanges, allClasses);
    // The result is counted again from the rows kept, so it matches the data whatever result the
    // test had set.
    a.result = static_cast<int>(a.data.size() / sizeof(InstrumentRecord));
  } else if (type == "Products") {
    a.data = SelectRows<ProductRecord>(all.data, instruments, products, exchanges, allClasses);
    a.result = static_cast<int>(a.data.size() / sizeof(ProductRecord));
  } else {
    // Other types pass through unchanged, with the result and bytes the test gave.
    a = all;
  }
  return a;
}

// The host's view of the engine. A method logs its arguments first and then answers from the
// tables, so the log also shows calls that were told to fail. The setters without a return value
// just log.
class FakeService final : public OstrevinService {
 public:
  void Reserved0() override { Log("Reserved0()"); }
  void Reserved1() override { Log("Reserved1()"); }
  int SetShareServices(bool http, bool tcp) override {
    Log("SetShareServices(" + B(http) + "," + B(tcp) + ")");
    return Result("SetShareServices");
  }
  int SetStorageOptions(bool a, bool b, bool c, bool d, bool e, bool f) override {
    Log("SetStorageOptions(" + B(a) + "," + B(b) + "," + B(c) + "," + B(d) + "," + B(e) + "," + B(f) +
        ")");
    return Result("SetStorageOptions");
  }
  void SetTickFlushSeconds(int s) override { Log("SetTickFlushSeconds(" + I(s) + ")"); }
  void SetTickFullMode(bool on) override { Log("SetTickFullMode(" + B(on) + ")"); }
  void SetKlineFlushSeconds(int s) override { Log("SetKlineFlushSeconds(" + I(s) + ")"); }
  void SetFileLog(bool on) override { Log("SetFileLog(" + B(on) + ")"); }
  int Init(const char* flow, const char* data, HostCallback cb) override {
    // Stored before the result is looked up, so events can be raised even when Init is told to
    // fail.
    S().callback.store(cb);
    Log("Init(" + S_(flow) + "," + S_(data) + "," + (cb ? "set" : "null") + ")");
    return Result("Init");
  }
  int ConnectMarket(const char* front, bool sim) override {
    Log("ConnectMarket(" + S_(front) + "," + B(sim) + ")");
    return Result("ConnectMarket");
  }
  int ReconnectMarket(const char* front, bool sim) override {
    Log("ReconnectMarket(" + S_(front) + "," + B(sim) + ")");
    return Result("ReconnectMarket");
  }
  int DisconnectMarket() override {
    Log("DisconnectMarket()");
    return Result("DisconnectMarket");
  }
  int Subscribe(char** ids, int count, bool cacheAll) override {
    Log("Subscribe(" + Codes(ids, count) + "," + I(count) + "," + B(cacheAll) + ")");
    return Result("Subscribe");
  }
  int Unsubscribe(char** ids, int count) override {
    Log("Unsubscribe(" + Codes(ids, count) + "," + I(count) + ")");
    return Result("Unsubscribe");
  }
  void SetMarketFront(const char* front) override { Log("SetMarketFront(" + S_(front) + ")"); }
  const char* GetTradingDay() override {
    Log("GetTradingDay()");
    return Text("GetTradingDay");
  }
  int ConnectTrade(const char* front, const char* appId, const char* auth, const char* broker,
                   const char* user, const char* flow) override {
    Log("ConnectTrade(" + S_(front) + "," + S_(appId) + "," + S_(auth) + "," + S_(broker) + "," +
        S_(user) + "," + S_(flow) + ")");
    return Result("ConnectTrade");
  }
  int LoginTrade(const char* password, bool sim) override {
    Log("LoginTrade(" + S_(password) + "," + B(sim) + ")");
    return Result("LoginTrade");
  }
  int LogoutTrade() override {
    Log("LogoutTrade()");
    return Result("LogoutTrade");
  }
  int QueryExchanges() override {
    Log("QueryExchanges()");
    return Result("QueryExchanges");
  }
  int QueryProducts(bool all) override {
    Log("QueryProducts(" + B(all) + ")");
    return Result("QueryProducts");
  }
  int QueryInstruments(bool options) override {
    Log("QueryInstruments(" + B(options) + ")");
    return Result("QueryInstruments");
  }
  int QueryDepthMarketData(const char* id) override {
    Log("QueryDepthMarketData(" + S_(id) + ")");
    return Result("QueryDepthMarketData");
  }
  int Query(char** out, const char* type, const char* instruments, const char* products,
            const char* exchangeOrDay, int count, bool allClasses, bool json) override {
    Log("Query(" + S_(type) + "," + S_(instruments) + "," + S_(products) + "," + S_(exchangeOrDay) +
        "," + I(count) + "," + B(allClasses) + "," + B(json) + ")");
    // Cleared first, so a caller that gets 0 from one of the early returns also finds a null
    // pointer and not its old value.
    if (out) *out = nullptr;
    QueryAnswer a;
    {
      FakeState& s = S();
      std::lock_guard<std::mutex> lock(s.mu);
      // A JSON query takes the answer set for type + "#json" when there is one.
      auto it = json ? s.answers.find(S_(type) + "#json") : s.answers.end();
      // A JSON query without an answer of its own falls back to the plain one, which is then not
      // filtered.
      if (it == s.answers.end()) it = s.answers.find(S_(type));
      if (it == s.answers.end()) return 0;
      a = it->second;
      if (s.filtering && !json) {
        a = Filtered(S_(type), a, instruments, products, exchangeOrDay, allClasses);
        // Nothing left after filtering looks to the host just like a type without an answer: 0 and
        // a null pointer.
        if (a.result == 0) return 0;
      }
    }
    // One buffer per calling thread, so queries on two threads do not overwrite each other. The
    // pointer lasts until the same thread's next query that has an answer.
    thread_local std::vector<char> buffer;
    std::fill(buffer.begin(), buffer.end(), 'X');  // the previous answer is gone now
    buffer.assign(a.data.begin(), a.data.end());
    // The extra null byte lets a JSON answer be read as a C string. It is not part of the result.
    buffer.push_back('\0');
    if (out) *out = buffer.data();
    return a.result;
  }
  const char* GetMainContracts(int kind) override {
    Log("GetMainContracts(" + I(kind) + ")");
    return Text("GetMainContracts");
  }
  const char* GetProductInstruments(const char* products) override {
    Log("GetProductInstruments(" + S_(products) + ")");
    return Text("GetProductInstruments");
  }
  const char* GetNightProducts() override {
    Log("GetNightProducts()");
    return Text("GetNightProducts");
  }
  const char* GetNightInstruments() override {
    Log("GetNightInstruments()");
    return Text("GetNightInstruments");
  }
  const char* GetNightMainContracts(int kind) override {
    Log("GetNightMainContracts(" + I(kind) + ")");
    return Text("GetNightMainContracts");
  }
  const char* GetCtpApiVersion() override {
    Log("GetCtpApiVersion()");
    return Text("GetCtpApiVersion");
  }
  const char* GetVersion() override {
    Log("GetVersion()");
    return Text("GetVersion");
  }
  void Reserved31() override { Log("Reserved31()"); }
  void Reserved32() override { Log("Reserved32()"); }
  void Reserved33() override { Log("Reserved33()"); }
  int TestDataCenter(const char* address, const char* instrument, const char* day) override {
    Log("TestDataCenter(" + S_(address) + "," + S_(instrument) + "," + S_(day) + ")");
    // The delay follows the log line, so a test can see that the call has begun while it is still
    // blocking.
    Delay("TestDataCenter");
    return Result("TestDataCenter");
  }
  void BroadcastMessage(const char* text) override { Log("BroadcastMessage(" + S_(text) + ")"); }
  void SetHttpKey(const char* key) override { Log("SetHttpKey(" + S_(key) + ")"); }
  int ImportTdxKlines(const char* path, bool day, bool min1, bool min5) override {
    Log("ImportTdxKlines(" + S_(path) + "," + B(day) + "," + B(min1) + "," + B(min5) + ")");
    return Result("ImportTdxKlines");
  }
  int UpdateMainContracts() override {
    Log("UpdateMainContracts()");
    return Result("UpdateMainContracts");
  }
  int UpdateNightProducts() override {
    Log("UpdateNightProducts()");
    return Result("UpdateNightProducts");
  }
  void SetCacheInstruments(const char* list) override { Log("SetCacheInstruments(" + S_(list) + ")"); }
  void Reserved41() override { Log("Reserved41()"); }

  ~FakeService() = default;
};

int CallHost(int code, intptr_t a, intptr_t b) {
  // Loaded once into a local, so clearing the callback between the test and the call cannot lead
  // to a call through null. mu is not held, so the host may call back into the engine from its
  // handler.
  HostCallback cb = S().callback.load();
  return cb ? cb(code, 0, a, b) : 0;
}

}  // namespace

#ifndef FAKE_ENGINE_NO_FACTORY
// Build macros make variants of the library for load tests: one without this function, one where
// it returns null and one without DeleteDataClass. The call is logged even when null is returned.
FAKE_EXPORT OstrevinService* CreateDataClass() {
  Log("CreateDataClass()");
#ifdef FAKE_ENGINE_NULL_OBJECT
  return nullptr;
#else
  S().live.fetch_add(1);
  auto* object = new FakeService();
#ifdef FAKE_ENGINE_NO_DELETE
  // Nothing can ever free it; keep it reachable so leak checks stay quiet.
  static auto* kept = new std::vector<FakeService*>();
  kept->push_back(object);
#endif
  return object;
#endif
}
#endif

#ifndef FAKE_ENGINE_NO_DELETE
FAKE_EXPORT void DeleteDataClass(OstrevinService* object) {
  Delay("DeleteDataClass");  // logged when it ends, like the engine's final flushes
  Log(std::string("DeleteDataClass(") + (object ? "object" : "null") + ")");
  if (!object) return;
  // Cleared before the object goes, so events raised from here on return 0 without reaching the
  // host.
  S().callback.store(nullptr);
  S().live.fetch_sub(1);
  // Deleted as the concrete type that CreateDataClass made, so the right destructor runs.
  delete static_cast<FakeService*>(object);
}
#endif

// Forgets the log and the prepared answers. The callback, the object count, a running playback and
// the text buffers stay, so pointers handed out earlier are not freed, and the log file is not
// emptied.
FAKE_EXPORT void FakeEngine_Reset() {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.log.clear();
  s.results.clear();
  s.texts.clear();
  s.answers.clear();
  s.delaysMs.clear();
  s.filtering = false;
}

FAKE_EXPORT void FakeEngine_SetDelay(const char* op, int ms) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.delaysMs[S_(op)] = ms;
}

FAKE_EXPORT const char* FakeEngine_CallLog() {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // The returned text is a snapshot that holds until the next call of this function.
  s.logCopy = s.log;
  return s.logCopy.c_str();
}

FAKE_EXPORT void FakeEngine_SetResult(const char* op, int result) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.results[S_(op)] = result;
}

FAKE_EXPORT void FakeEngine_SetText(const char* op, const char* text) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // A null text is stored as the word "<null>" and not as an empty answer.
  s.texts[S_(op)] = S_(text);
}

FAKE_EXPORT void FakeEngine_SetQueryAnswer(const char* type, int result, const void* data,
                                           size_t size) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  QueryAnswer a;
  a.result = result;
  // The bytes are copied, so the caller's block may go at once. Null data or size 0 leaves the
  // answer empty while result is still returned as given.
  if (data && size) a.data.assign(static_cast<const char*>(data), size);
  s.answers[S_(type)] = std::move(a);
}

FAKE_EXPORT void FakeEngine_SetQueryFiltering(int on) {
  FakeState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.filtering = on != 0;
}

FAKE_EXPORT int FakeEngine_Raise(int code, intptr_t a, intptr_t b) { return CallHost(code, a, b); }

FAKE_EXPORT int FakeEngine_RaiseText(int code, intptr_t a, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // A heap block of the exact size, freed as soon as the callback returns, so a memory checker
  // reports a host that keeps the pointer or reads past the end. A null text arrives as an empty
  // string.
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (n) std::memcpy(copy, text, n);
  copy[n] = '\0';
  int r = CallHost(code, a, reinterpret_cast<intptr_t>(copy));
  std::free(copy);
  return r;
}

FAKE_EXPORT int FakeEngine_RaiseQuote(int code, const QuoteSnapshot* quote) {
  auto* block = static_cast<QuoteSnapshot*>(std::malloc(sizeof(QuoteSnapshot)));
  std::memcpy(block, quote, sizeof(QuoteSnapshot));
  intptr_t p = reinterpret_cast<intptr_t>(block);
  // The same block goes out in both arguments and is freed after the call, so the host has to copy
  // the quote before it returns.
  int r = CallHost(code, p, p);
  std::free(block);
  return r;
}

FAKE_EXPORT uint64_t FakeEngine_StopPlayback() {
  FakeState& s = S();
  s.playing.store(false);
  // Waits for the quote being delivered, so no playback callback runs after this returns. It must
  // not be called from that callback, since a thread cannot join itself. Without a playback it
  // just returns the last count.
  if (s.playback.joinable()) s.playback.join();
  return s.played.load();
}

FAKE_EXPORT void FakeEngine_StartPlayback(const QuoteSnapshot* quotes, size_t count,
                                          int quotesPerSecond) {
  // The old thread has to be joined first, because assigning to a std::thread that is still
  // joinable ends the program.
  FakeEngine_StopPlayback();
  FakeState& s = S();
  std::vector<QuoteSnapshot> copy(quotes, quotes + count);
  s.played.store(0);
  // Set before the thread starts, or its loop could find false and end at once.
  s.playing.store(true);
  s.playback = std::thread([copy = std::move(copy), quotesPerSecond]() {
    FakeState& st = S();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A rate of 0 or less gives no spacing, so every quote is due at the start and they go out as
    // fast as the host takes them.
    const double perQuote = quotesPerSecond > 0 ? 1.0 / quotesPerSecond : 0.0;
    uint64_t i = 0;
    while (st.playing.load() && !copy.empty()) {
      // Paced by the clock, not by sleeps per quote, so a slow host does not
      // lower the rate it is asked to take.
      auto due = start + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(perQuote * static_cast<double>(i)));
      // At 500 quotes a second, quote 1000 is due 2 seconds after the start. When the host has
      // fallen behind, the due time is past and the quotes follow without a pause until it has
      // caught up.
      if (Clock::now() < due) std::this_thread::sleep_until(due);
      // The index wraps, so the list repeats until the playback is stopped: with 3 quotes, i = 4
      // sends the one at index 1.
      FakeEngine_RaiseQuote(EventQuote, &copy[i % copy.size()]);
      ++i;
      // Published after the callback has returned, so the count covers delivered quotes only.
      st.played.store(i);
    }
  });
}

FAKE_EXPORT int FakeEngine_CallbackSet() { return S().callback.load() ? 1 : 0; }
// Objects created minus objects deleted, so 0 after the host's exit shows that it released what it
// made.
FAKE_EXPORT int FakeEngine_LiveObjects() { return S().live.load(); }
