/*
 * Loads the engine library at run time, creates its object through an exported factory and
 * forwards the program's calls to it, turning QString arguments into GBK and returned texts back
 * into QString. Calls go through one atomic pointer that holds either the created object or the
 * null engine, so no operation has to test for a missing engine. Subscribing and unsubscribing
 * also keep registries under a recursive mutex, and undo their change when the engine refuses.
 * Release swaps the pointer before it deletes the object but does not wait for calls already
 * running, so threads that use the engine must have ended first.
 */
#include "Velquist/engine_link/ostrevin_bridge.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/prompts.h"

namespace velquist {

namespace {

using CreateFn = OstrevinService* (*)();
using DeleteFn = void (*)(OstrevinService*);

// Decodes while the engine's buffer still holds this call's answer. The class-list getters
// therefore call it with textMutex_ held.
QString CopyText(const char* engineText) { return FromGbk(engineText); }

}  // namespace

// engine_ already points at null_ when the body starts, so a failing branch only has to record its
// reason.
OstrevinBridge::OstrevinBridge(const std::string& libraryPath, AppState& state, Prompts& prompts,
                               FeedbackSink& sink)
    : state_(state), prompts_(prompts), sink_(sink) {
  QString reason;
  // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at some later
  // call. RTLD_LOCAL keeps the library's symbols from being used to resolve libraries loaded
  // afterwards.
  module_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module_) {
    const char* e = dlerror();
    reason = QString::fromLocal8Bit(e ? e : "dlopen failed");
  } else {
    // Drops any older error, so that the text read after dlsym belongs to this lookup.
    dlerror();
    auto create = reinterpret_cast<CreateFn>(dlsym(module_, "CreateDataClass"));
    if (!create) {
      const char* e = dlerror();
      reason = QString::fromLocal8Bit(e ? e : "CreateDataClass missing");
    } else if (OstrevinService* object = create()) {
      created_ = object;
      // The release store pairs with the acquire load in Engine(): a thread that sees the pointer
      // also sees the constructed object.
      engine_.store(object, std::memory_order_release);
    } else {
      reason = QStringLiteral("CreateDataClass returned no object");
    }
  }
  if (!reason.isEmpty()) {
    std::fprintf(stderr, "Velquist: engine library %s not bound: %s\n", libraryPath.c_str(),
                 reason.toLocal8Bit().constData());
    sink_.PostLog(QStringLiteral("Velquist警告：数据引擎库未加载，引擎功能不可用：") + reason);
  }
}

// Harmless after an explicit Release, which has already cleared created_. The null_ member is
// still alive while this body runs.
OstrevinBridge::~OstrevinBridge() { Release(); }

bool OstrevinBridge::IsBound() const { return engine_.load(std::memory_order_acquire) != &null_; }

void OstrevinBridge::Release() {
  std::lock_guard<std::mutex> lock(releaseMutex_);
  // Covers a second call as well as a bridge that never got an object. Past this point module_ is
  // a valid handle, because created_ is set only after dlopen succeeded.
  if (!created_) return;
  OstrevinService* object = created_;
  created_ = nullptr;
  // Callers on other threads reach the null engine from here on.
  engine_.store(&null_, std::memory_order_release);
  dlerror();
  auto del = reinterpret_cast<DeleteFn>(dlsym(module_, "DeleteDataClass"));
  // Without the export the object is left as it is; this side never deletes it directly.
  if (del) del(object);
  // The library stays mapped (RTLD_NODELETE, never dlclose): engine threads
  // that were stopped may still be returning through its code.
}

// Prompts the user itself, so callers only have to return -1.
bool OstrevinBridge::CheckLogin() {
  if (state_.MarketLoggedIn.load()) return true;
  prompts_.Message(QStringLiteral("与行情服务器的连接已断开或未连接！请重新连接。"), QString());
  return false;
}

// Rewrites the caller's text and returns its non-empty parts in GBK. "FG701，SA701," becomes
// "FG701,SA701" and gives two codes; ",,a2601,," loses one comma, becomes ",,a2601," and gives
// one. Blanks are not trimmed, so they count as part of a code.
std::vector<std::string> OstrevinBridge::NormaliseCodes(QString& codes) {
  codes.replace(QStringLiteral("，"), QStringLiteral(","));
  if (codes.endsWith(QLatin1Char(','))) codes.chop(1);
  std::vector<std::string> out;
  for (const QString& part : codes.split(QLatin1Char(','))) {
    if (part.isEmpty()) continue;
    out.push_back(ToGbk(part));
  }
  return out;
}

// Uses the exact conversion because a path with replaced characters would name a different folder.
// Callers return 0 on false and must not use gbk then.
bool OstrevinBridge::PathArg(const QString& path, std::string* gbk) {
  if (ToGbkExact(path, gbk)) return true;
  sink_.PostLog(QStringLiteral("Velquist错误：路径含有GBK无法表示的字符，未发送给数据引擎：") + path);
  return false;
}

// The caller checks Contains first: a repeat would stand twice in order but once in members, and
// Remove would then leave one behind.
void OstrevinBridge::Registry::Add(const std::string& c) {
  order.push_back(c);
  members.insert(c);
}

// The set answers quickly for unknown codes; only a known one costs the linear search. The index
// is the position at the moment of removal, which InsertAt needs to undo it.
long OstrevinBridge::Registry::Remove(const std::string& c) {
  if (!members.erase(c)) return -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == c) {
      order.erase(order.begin() + static_cast<long>(i));
      return static_cast<long>(i);
    }
  }
  return -1;
}

// An index outside the list appends, so the insertion never goes past the end.
void OstrevinBridge::Registry::InsertAt(long index, const std::string& c) {
  if (index < 0 || static_cast<size_t>(index) > order.size()) index = static_cast<long>(order.size());
  order.insert(order.begin() + index, c);
  members.insert(c);
}

// The codes text is rewritten even when nothing turns out to be new, but stays untouched when the
// login check fails.
int OstrevinBridge::Subscribe(QString& codes, bool cacheAll, char registry) {
  if (!CheckLogin()) return -1;
  std::vector<std::string> list = NormaliseCodes(codes);
  std::lock_guard<std::recursive_mutex> lock(registryMutex_);
  // Recorded before the engine is asked, so the flag also changes when this call sends nothing or
  // is refused. SubscribeRegistered sends it later.
  lastCacheFlag_ = cacheAll;
  Registry& reg = registry == '1' ? first_ : second_;
  std::vector<std::string> added;
  for (const std::string& code : list) {
    // Entries are added inside this loop, so the test also catches repeats within one list:
    // "jm2701,jm2701" sends a single code.
    if (reg.Contains(code)) continue;
    reg.Add(code);
    added.push_back(code);
  }
  if (added.empty()) return -1;
  std::vector<char*> ptrs;
  ptrs.reserve(added.size());
  // The pointers refer to the strings inside added, which must not grow or change until the engine
  // call has returned.
  for (std::string& c : added) ptrs.push_back(c.data());
  int r = Engine().Subscribe(ptrs.data(), static_cast<int>(ptrs.size()), cacheAll);
  if (r == 0) return static_cast<int>(added.size());
  // Refused: forget the new entries so a later Subscribe sends them again.
  for (const std::string& c : added) reg.Remove(c);
  return r;
}

int OstrevinBridge::Unsubscribe(QString& codes, char registry) {
  if (!CheckLogin()) return -1;
  std::vector<std::string> list = NormaliseCodes(codes);
  std::lock_guard<std::recursive_mutex> lock(registryMutex_);
  Registry& reg = registry == '1' ? first_ : second_;
  // Remembers where a code stood in each registry; atSecond stays -1 when it was not taken out of
  // the second.
  struct Removed {
    std::string code;
    long at;
    long atSecond;
  };
  std::vector<Removed> removed;
  for (const std::string& code : list) {
    if (!reg.Contains(code)) continue;
    // Initialisers in braces run left to right, and at is the index after the earlier removals of
    // this call.
    Removed r{code, reg.Remove(code), -1};
    // Only a call on the first registry reaches into the other one; unsubscribing from the second
    // leaves the first alone.
    if (&reg == &first_) r.atSecond = second_.Remove(code);
    removed.push_back(std::move(r));
  }
  if (removed.empty()) return -1;
  std::vector<char*> ptrs;
  ptrs.reserve(removed.size());
  for (Removed& r : removed) ptrs.push_back(r.code.data());
  int r = Engine().Unsubscribe(ptrs.data(), static_cast<int>(ptrs.size()));
  if (r == 0) return static_cast<int>(removed.size());
  // Not unsubscribed: the codes are still the engine's, so they stay ours.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    // Undoing in reverse makes the indexes fit again. Removing A and B from A,B,C records 0 and 0;
    // putting B back at 0 and then A at 0 restores A,B,C, while the forward order would give
    // B,A,C.
    reg.InsertAt(it->at, it->code);
    if (it->atSecond >= 0) second_.InsertAt(it->atSecond, it->code);
  }
  return r;
}

// Compares the whole text without normalising it, so "FG701," does not match a registered "FG701".
bool OstrevinBridge::IsSubscribed(const QString& code) const {
  std::string c = ToGbk(code);
  std::lock_guard<std::recursive_mutex> lock(registryMutex_);
  return first_.Contains(c) || second_.Contains(c);
}

int OstrevinBridge::SubscribeRegistered() {
  std::lock_guard<std::recursive_mutex> lock(registryMutex_);
  if (first_.order.empty()) return -1;
  // The engine takes non-const char pointers, so it gets a copy and the registry's own strings
  // stay out of its reach.
  std::vector<std::string> codes = first_.order;
  std::vector<char*> ptrs;
  for (std::string& c : codes) ptrs.push_back(c.data());
  int r = Engine().Subscribe(ptrs.data(), static_cast<int>(ptrs.size()), lastCacheFlag_);
  return r == 0 ? static_cast<int>(codes.size()) : r;
}

int OstrevinBridge::SetShareServices(bool http, bool tcp) { return Engine().SetShareServices(http, tcp); }

int OstrevinBridge::SetStorageOptions(bool ticks, bool sec5, bool min1, bool min5, bool day,
                                      bool marketCacheDb) {
  return Engine().SetStorageOptions(ticks, sec5, min1, min5, day, marketCacheDb);
}

void OstrevinBridge::SetTickFullMode(bool on) { Engine().SetTickFullMode(on); }
void OstrevinBridge::SetFileLog(bool on) { Engine().SetFileLog(on); }

int OstrevinBridge::Init(const QString& flowPath, const QString& dataPath, HostCallback callback) {
  std::string flow, data;
  // Both paths must pass before anything is sent. The test stops at the first bad one, which gives
  // one log line per call.
  if (!PathArg(flowPath, &flow) || !PathArg(dataPath, &data)) return 0;
  return Engine().Init(flow.c_str(), data.c_str(), callback);
}

int OstrevinBridge::ConnectMarket(const QString& front, bool simulated) {
  // The temporary GBK string lives until the end of the full expression, so its pointer is valid
  // for the whole engine call.
  return Engine().ConnectMarket(ToGbk(front).c_str(), simulated);
}

int OstrevinBridge::ReconnectMarket(const QString& front, bool simulated) {
  return Engine().ReconnectMarket(ToGbk(front).c_str(), simulated);
}

int OstrevinBridge::DisconnectMarket() { return Engine().DisconnectMarket(); }

void OstrevinBridge::SetMarketFront(const QString& front) {
  Engine().SetMarketFront(ToGbk(front).c_str());
}

void OstrevinBridge::SetTickFlushSeconds(int seconds) { Engine().SetTickFlushSeconds(seconds); }
void OstrevinBridge::SetKlineFlushSeconds(int seconds) { Engine().SetKlineFlushSeconds(seconds); }

QString OstrevinBridge::GetTradingDay() { return CopyText(Engine().GetTradingDay()); }

int OstrevinBridge::ConnectTrade(const QString& front, const QString& appId, const QString& authCode,
                                 const QString& brokerId, const QString& userId,
                                 const QString& flowPath) {
  std::string flow;
  // Only the flow path can stop the call; the other texts go through the plain conversion.
  if (!PathArg(flowPath, &flow)) return 0;
  return Engine().ConnectTrade(ToGbk(front).c_str(), ToGbk(appId).c_str(), ToGbk(authCode).c_str(),
                               ToGbk(brokerId).c_str(), ToGbk(userId).c_str(), flow.c_str());
}

int OstrevinBridge::LoginTrade(const QString& password, bool simulated) {
  return Engine().LoginTrade(ToGbk(password).c_str(), simulated);
}

int OstrevinBridge::LogoutTrade() { return Engine().LogoutTrade(); }
int OstrevinBridge::QueryExchanges() { return Engine().QueryExchanges(); }
int OstrevinBridge::QueryProducts(bool allClasses) { return Engine().QueryProducts(allClasses); }
int OstrevinBridge::QueryInstruments(bool withOptions) { return Engine().QueryInstruments(withOptions); }

int OstrevinBridge::QueryDepthMarketData(const QString& instrument) {
  return Engine().QueryDepthMarketData(ToGbk(instrument).c_str());
}

QString OstrevinBridge::GetCtpApiVersion() { return CopyText(Engine().GetCtpApiVersion()); }
QString OstrevinBridge::GetVersion() { return CopyText(Engine().GetVersion()); }

void OstrevinBridge::BroadcastMessage(const QString& text) {
  Engine().BroadcastMessage(ToGbk(text).c_str());
}

// Both limits are inclusive, and size() counts UTF-16 units. A passing key is pure ASCII.
bool OstrevinBridge::IsValidHttpKey(const QString& key) {
  if (key.size() < 5 || key.size() > 64) return false;
  for (QChar ch : key) {
    char16_t c = ch.unicode();
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

bool OstrevinBridge::SetHttpKey(const QString& key) {
  if (!IsValidHttpKey(key)) return false;
  // Lossless, since the check above let only ASCII through.
  Engine().SetHttpKey(key.toLatin1().constData());
  return true;
}

int OstrevinBridge::ImportTdxKlines(const QString& tdxFolder, bool day, bool min1, bool min5) {
  std::string folder;
  if (!PathArg(tdxFolder, &folder)) return 0;
  return Engine().ImportTdxKlines(folder.c_str(), day, min1, min5);
}

int OstrevinBridge::UpdateMainContracts() { return Engine().UpdateMainContracts(); }
int OstrevinBridge::UpdateNightProducts() { return Engine().UpdateNightProducts(); }

QString OstrevinBridge::GetMainContracts(int kind) {
  std::lock_guard<std::mutex> lock(textMutex_);
  // The returned QString is built before the lock is released, so no other class-list call can
  // rewrite the buffer during the copy.
  return CopyText(Engine().GetMainContracts(kind));
}

QString OstrevinBridge::GetProductInstruments(const QString& products) {
  // Converted before locking, so the mutex covers only the engine call and the copy.
  const std::string gbk = ToGbk(products);
  std::lock_guard<std::mutex> lock(textMutex_);
  return CopyText(Engine().GetProductInstruments(gbk.c_str()));
}

QString OstrevinBridge::GetNightProducts() {
  std::lock_guard<std::mutex> lock(textMutex_);
  return CopyText(Engine().GetNightProducts());
}
QString OstrevinBridge::GetNightInstruments() {
  std::lock_guard<std::mutex> lock(textMutex_);
  return CopyText(Engine().GetNightInstruments());
}

QString OstrevinBridge::GetNightMainContracts(int kind) {
  std::lock_guard<std::mutex> lock(textMutex_);
  return CopyText(Engine().GetNightMainContracts(kind));
}

void OstrevinBridge::SetCacheInstruments(const QString& codes) {
  Engine().SetCacheInstruments(ToGbk(codes).c_str());
}

int OstrevinBridge::TestDataCenter(const QString& address, const QString& instrument,
                                   const QString& day) {
  return Engine().TestDataCenter(ToGbk(address).c_str(), ToGbk(instrument).c_str(),
                                 ToGbk(day).c_str());
}

}  // namespace velquist
