// Start-up, market-data connection and subscription: the operations of the
// engine object that drive the CTP market-data API.
//
// The API handle changes only under the connection lock and the API lock;
// Release always runs after both are released (the callbacks take the
// connection lock), and the API's own Init runs once per API object.
#include "OstrevinService/service/connection/connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>

#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/ensure_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/md_spi.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/snapshot_sink.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/slots.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Both limits count the terminating zero, so a path may have 259 bytes and a front address 63.
constexpr size_t kPathLimit = 260;
constexpr size_t kFrontLimit = 64;

// "data//" becomes "data", and a path made of separators alone becomes empty, which Init tests for
// with the data folder.
std::string StripSeparators(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // The length is compared first, since the subtraction would wrap around for a string shorter
  // than the suffix.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Stores front when one is given (false, nothing stored, when it is too
// long) and hands back the stored front.
bool TakeFront(MdSession& s, const char* front, std::string* stored) { return s.TakeFront(front, kFrontLimit, stored); }

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Registers the stored front on the current API (when it is not registered
// yet) and starts the API once.
using StartResult = MdSession::StartResult;
StartResult StartApi(MdSession& s, const std::string& front) { return s.StartApi(front, true); }

// The sink is published before the worker starts, so the worker finds it in place from its first
// batch. Without a host callback there is nobody to deliver events to, and no dispatcher is
// started.
void StartDispatcherAndWorkers(EngineState& e, SnapshotSink& snapshots) {
  if (e.events.callback() && !e.events.DispatcherRunning()) e.events.StartDispatcher();
  // The snapshot writer stores into MarketCache of FutureBase.db.
  e.live.snapshotSink.store(&snapshots);
  StartQuoteWorker(e.live);
}

// The warning when FutureBase.db holds no products yet, for the caller to
// log once it holds no lock; empty when the file is usable.
std::string BaseDbProbe() {
  std::string path = GetBaseDbPath();
  sqlite3* db = nullptr;
  bool ok = false;
  // Opened read-only, so probing does not create a missing file; that case simply ends in the
  // warning.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM Products LIMIT 1;", -1, &st, nullptr) == SQLITE_OK)
      ok = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
  }
  // Closed even after a failed open, because SQLite may hand back a handle along with the error. A
  // null handle is accepted.
  sqlite3_close(db);
  if (ok) return std::string();
  return FormatLogLine("【警告】基础信息库未初始化：\r\n1、请先连接交易服务器，更新交易所、品种、合约信息；\r\n"
                       "2、订阅全合约行情缓存，更新主力/次主力、夜盘标记；");
}


// threw separates an exception from a null result, which Init reports under different codes.
// Exceptions stop here, so the caller can still delete its callback object.
CThostFtdcMdApi* CreateApi(const std::string& flowDir, bool* threw) {
  *threw = false;
  try {
    return CThostFtdcMdApi::CreateFtdcMdApi(flowDir.c_str(), false, false, true);
  } catch (...) {
    *threw = true;
    return nullptr;
  }
}

}  // namespace

void ConnectionState::SetFolders(std::string flowDir, std::string dataDir) {
  MutexLock lock(&dirLock_);
  flowDir_ = std::move(flowDir);
  initDataDir_ = std::move(dataDir);
}

// Returns a copy made under the lock, so the caller's string is unaffected by a later SetFolders.
std::string ConnectionState::FlowDir() {
  MutexLock lock(&dirLock_);
  return flowDir_;
}

std::string ConnectionState::InitDataDir() {
  MutexLock lock(&dirLock_);
  return initDataDir_;
}

ConnectionTimings ConnectionState::Timings() {
  MutexLock lock(&timingsLock_);
  return timings_;
}

void ConnectionState::SetTimings(const ConnectionTimings& t) {
  MutexLock lock(&timingsLock_);
  timings_ = t;
}

void SetConnectionTimingsForTest(ConnectionState& c, const ConnectionTimings& t) { c.SetTimings(t); }

// Tests by really creating a file, which also covers read-only mounts and access rules that
// permission bits do not show.
bool IsDirectoryWritable(const char* dir) {
  if (!dir || !*dir) return false;
  std::string path = StripSeparators(dir) + "/md_temp_.tmp";
  // The probe name adds 13 bytes, so a folder longer than 246 bytes is reported as not writable.
  if (path.size() > kPathLimit - 1) return false;
  // O_NOFOLLOW makes the open fail when the probe name is a symbolic link, so the target of the
  // link is not truncated. A leftover probe file is simply reused.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

// Starts from the folder given to Init each time, not from the current one, so switching from
// simulated back to real drops the suffix again. "/data" becomes "/data_Sim" when simulated, and a
// folder already ending in "_Sim" is left alone.
void ApplySimDataFolder(ConnectionState& c) {
  std::string dir = c.InitDataDir();
  if (dir.empty()) return;
  if (c.engine().settings.simulated.load() && !EndsWith(dir, "_Sim")) {
    if (dir.size() + 4 < kPathLimit) dir += "_Sim";
  }
  // The generation moves on only when the path really changes, and after the new path is set, so
  // whoever notices the new generation reads the new path.
  if (c.engine().dataRoot.Path() != dir) {
    c.engine().dataRoot.Set(dir);
    c.engine().live.states.BumpRootGeneration();
  }
}

namespace slot {

// Prepares the folders and creates the API without connecting. Returns the serial of the installed
// API, or a negative code that tells which step failed.
int Init(ConnectionState& c, const char* flowPath, const char* dataPath, HostCallback callback) {
  MdSession& s = c.engine().live.session;
  MutexLock lock(s.connection());
  // Cleared first, so ConnectMarket refuses to run if any step below fails.
  s.SetInitialised(false);
  c.engine().events.SetCallback(callback);
  {
    // An earlier API is released outside the connection lock.
    lock.Unlock();
    // The old API is released and its release threads are joined before a new one is created on
    // the flow folder.
    ReleaseApi(s.DetachApi());
    s.JoinReleaseThreads();
    lock.Lock();
  }
  // Lines are logged after the connection lock is released: the host may
  // call back into the engine from its log callback. (The analysis cannot
  // follow a lock released in a lambda; the lock then ends unheld at its
  // scope.)
  std::string probeLine;
  auto fail = [&](int rc, const std::string& line) NO_THREAD_SAFETY_ANALYSIS {
    lock.Unlock();
    if (!probeLine.empty()) WriteLog(probeLine.c_str());
    WriteLog(line.c_str());
    return rc;
  };
  if (!flowPath || !*flowPath) {
    return fail(-3, FormatLogLine("QVAPI消息：参数错误，流文件路径不能为空"));
  }
  if (std::strlen(flowPath) >= kPathLimit) {
    return fail(-3, FormatLogLine("QVAPI消息：路径错误，流文件路径长度超出缓冲区限制"));
  }
  // The host passes ANSI paths while the file calls here take UTF-8; paths are converted back for
  // the log.
  std::string flow = StripSeparators(AnsiToUtf8(flowPath));
  if (!EnsureDirectory(flow.c_str())) {
    return fail(-1, FormatLogLine("QVAPI消息：目录错误，创建流文件目录失败!目标目录：%s", Utf8ToAnsi(flow).c_str()));
  }
  if (!IsDirectoryWritable(flow.c_str())) {
    return fail(-2, FormatLogLine("QVAPI消息：权限错误，流文件目录不可写"));
  }
  if (flow.size() + 2 >= kPathLimit) {
    return fail(-3, FormatLogLine("QVAPI消息：路径错误，流文件路径长度超出缓冲区限制"));
  }
  // CTP puts the flow path directly in front of its file names, so without the slash the files
  // would land beside the folder.
  flow += '/';
  if (!dataPath || !*dataPath) {
    return fail(-4, FormatLogLine("QVAPI消息：参数错误，期货数据输出路径为空"));
  }
  // Checked before anything is stored.
  std::string data = StripSeparators(AnsiToUtf8(dataPath));
  if (std::strlen(dataPath) >= kPathLimit || data.empty() || !EnsureDirectory(data.c_str())) {
    return fail(-4, FormatLogLine("QVAPI消息：路径错误：创建期货数据目录失败"));
  }
  if (!IsDirectoryWritable(data.c_str())) {
    return fail(-5, FormatLogLine("QVAPI消息：权限错误：期货数据目录不可写"));
  }
  // Stored once both folders have passed their checks, so a failed call keeps the previous pair.
  c.SetFolders(flow, data);
  // Not connected yet: the directory as given.
  if (c.engine().dataRoot.Path() != data) {
    c.engine().dataRoot.Set(data);
    c.engine().live.states.BumpRootGeneration();
  }
  probeLine = BaseDbProbe();

  // The nothrow form returns null when memory runs out, which is what the test below relies on.
  CustomMdSpi* spi = new (std::nothrow) CustomMdSpi(c.engine().live);
  if (!spi) {
    return fail(-6, FormatLogLine("QVAPI消息：内存错误：创建Spi实例失败"));
  }
  bool threw = false;
  CThostFtdcMdApi* api = CreateApi(flow, &threw);
  if (threw) {
    // Nothing else refers to the callback object before InstallApi, so each failure up to there
    // must delete it here.
    delete spi;
    return fail(-7, FormatLogLine("QVAPI严重错误：CTP MdApi创建抛出未知异常"));
  }
  if (!api) {
    delete spi;
    return fail(-8, FormatLogLine("QVAPI错误：创建MdApi实例失败"));
  }
  const char* day = api->GetTradingDay();
  // The API may have no day to give before login; a blank one must not replace the known trading
  // day.
  if (day && *day) {
    char copy[9];
    CopyField(copy, day);
    c.engine().tradingDay.Advance(copy);
  }
  // The callback object gets its API and is registered before the session takes both, so it is
  // complete by the time the API can be started.
  spi->SetApi(api);
  api->RegisterSpi(spi);
  const int serial = s.InstallApi(api, spi);
  s.SetInitialised(true);
  s.SetReconnecting(false);
  std::string today = c.engine().tradingDay.Text();
  lock.Unlock();
  if (!probeLine.empty()) WriteLog(probeLine.c_str());
  WriteLogf("QVAPI消息：启动期货数据中心，初始化配置。交易日：%s", today.c_str());
  return serial;
}

// Starts the API prepared by Init and waits for the front to answer. Returns 0, -1 without Init,
// -2 for a bad front, -99 without an API and -3 on time-out. A time-out leaves the API installed,
// but the workers are not started.
int ConnectMarket(ConnectionState& c, SnapshotSink& snapshots, const char* front, bool simulated) {
  // Events raised from here on are queued, never delivered under a lock.
  if (c.engine().events.callback()) c.engine().events.StartDispatcher();
  MdSession& s = c.engine().live.session;
  std::string stored;
  {
    MutexLock lock(s.connection());
    if (!s.initialised()) {
      lock.Unlock();
      WriteLogf("QVAPI错误：没有创建CTP行情接口实例！");
      return -1;
    }
    // With no front passed, the one stored earlier is used; having neither is an error.
    if (!TakeFront(s, front, &stored) || stored.empty()) {
      lock.Unlock();
      WriteLogf("QVAPI错误：CTP接口Api行情前置地址配置错误！");
      return -2;
    }
    // Set before the call below, which reads it to choose the folder.
    c.engine().settings.simulated = simulated;
    ApplySimDataFolder(c);
  }
  StartResult started = StartApi(s, stored);
  if (started == StartResult::kNoApi) {
    WriteLogf("QVAPI错误：行情API实例为空，请先初始化接口");
    return -99;
  }
  // Waits with the connection lock released, because the callbacks that report the connection need
  // it.
  if (!s.WaitConnected(c.Timings().connectWaitMs)) {
    WriteLogf("QVAPI错误：CTP行情连接服务器超时！行情前置地址：%s", stored.c_str());
    return -3;
  }
  StartDispatcherAndWorkers(c.engine(), snapshots);
  return 0;
}

// Replaces the API object instead of restarting it, since Init can run once per object. The order
// is mark down, release the old API, pause, create the new one, start it and wait.
int ReconnectMarket(ConnectionState& c, SnapshotSink& snapshots, const char* front, bool simulated) {
  MdSession& s = c.engine().live.session;
  // One copy serves the whole run, so the pause and the wait come from the same settings.
  const ConnectionTimings timings = c.Timings();
  std::string stored;
  {
    MutexLock lock(s.connection());
    c.engine().settings.simulated = simulated;
    ApplySimDataFolder(c);
    if (!TakeFront(s, front, &stored)) {
      lock.Unlock();
      WriteLogf("QVAPI消息：CTP重连前置地址过长拷贝失败");
      return -2;
    }
    if (stored.empty()) {
      lock.Unlock();
      WriteLogf("QVAPI消息：CTP重连行情前置地址为空");
      return -2;
    }
    // The session is marked as reconnecting before the API is taken away, so the gap is not
    // mistaken for a final stop.
    s.MarkDown(/*reconnecting=*/true);
  }
  ReleaseApi(s.DetachApi());
  // Joined before the pause and the new API, as both objects use the same flow folder.
  s.JoinReleaseThreads();
  SleepMs(timings.reconnectPauseMs);
  {
    MutexLock lock(s.connection());
    CustomMdSpi* spi = new (std::nothrow) CustomMdSpi(c.engine().live);
    if (!spi) {
      lock.Unlock();
      WriteLogf("QVAPI消息：CTP重连创建MdSpi失败");
      return -3;
    }
    bool threw = false;
    CThostFtdcMdApi* api = CreateApi(c.FlowDir(), &threw);
    // An exception and a null result are treated alike here, both giving -5.
    if (!api) {
      delete spi;
      lock.Unlock();
      WriteLogf("QVAPI消息：CTP重连创建MdApi实例失败");
      return -5;
    }
    spi->SetApi(api);
    api->RegisterSpi(spi);
    s.InstallApi(api, spi);
    s.SetInitialised(true);
  }
  // Events of the new connection are queued from its first callback on.
  if (c.engine().events.callback()) c.engine().events.StartDispatcher();
  if (StartApi(s, stored) == StartResult::kThrew) {
    WriteLogf("QVAPI消息：CTP重连异常API初始化失败");
    // The new API is already installed at this point, so it has to be detached and released again.
    DisconnectMarket(c);
    return -7;
  }
  if (s.WaitConnected(timings.connectWaitMs)) {
    WriteLogf("QVAPI消息：CTP重连接口执行完成，等待初始化就绪回调自动登录、恢复订阅");
    StartDispatcherAndWorkers(c.engine(), snapshots);
    return 0;
  }
  WriteLogf("QVAPI错误：CTP重连连接服务器超时！\n行情前置地址：%s", stored.c_str());
  {
    MutexLock lock(s.connection());
    // Unlike the time-out in ConnectMarket, this one drops the API. Clearing the flag makes a
    // later ConnectMarket return -1 until Init or another reconnect has installed an API.
    s.SetInitialised(false);
    s.SetReconnecting(false);
  }
  ReleaseApi(s.DetachApi());
  return -6;
}

// Returns -1 when there is nothing to disconnect. The quote worker is left running; StopMarketData
// is the call that ends it.
int DisconnectMarket(ConnectionState& c) {
  MdSession& s = c.engine().live.session;
  if (!s.HasApi()) return -1;
  {
    MutexLock lock(s.connection());
    s.MarkDown(/*reconnecting=*/true);
  }
  ReleaseApi(s.DetachApi());
  WriteLogf("QVAPI消息：主动断开行情服务器连接请求！");
  return 0;
}

// Requests the codes not yet subscribed and returns the API's result, or 0 when none are new. Bad
// arguments are reported before a missing login.
int Subscribe(ConnectionState& c, char** ids, int count, bool cacheAll) {
  if (count <= 0 || !ids) {
    WriteLogf("QVAPI消息：行情订阅的订阅参数非法");
    return -1;
  }
  MdSession& s = c.engine().live.session;
  if (!s.loggedIn()) {
    WriteLogf("QVAPI警告：CTP行情未连接，订阅失败！");
    return -5;
  }
  // Applied before the filtering, so repeating a call with known codes still changes the cache
  // mode.
  c.engine().settings.cacheAll = cacheAll;
  s.SetCacheAllLimited(false);
  std::vector<std::string> collected;
  for (char* id : s.FilterSubscribed(ids, count, /*subscribed=*/false)) collected.emplace_back(id);
  if (collected.empty()) {
    WriteLogf("QVAPI消息：所有合约已存在订阅列表，无需重复订阅");
    return 0;
  }
  if (!s.HasApi()) {
    WriteLogf("QVAPI消息：MdApi句柄为空，订阅失败");
    return -2;
  }
  // The API takes an array of writable char pointers, so each code gets its own buffer. Both
  // vectors are sized up front and do not grow, which keeps the pointers valid.
  std::vector<std::array<char, 32>> slots(collected.size());
  std::vector<char*> pointers(collected.size());
  for (size_t i = 0; i < collected.size(); ++i) {
    CopyField(slots[i].data(), slots[i].size(), collected[i].c_str());
    pointers[i] = slots[i].data();
  }
  // The pause runs with no connection lock held here, so callbacks are not blocked by it.
  SleepMs(c.Timings().subscribePauseMs);
  const int rc = s.RequestSubscribe(pointers.data(), static_cast<int>(pointers.size()), -2);
  // The subscribed list grows with the answers, not here.
  WriteLogf("QVAPI消息：批量订阅合约行情，合约数：%d，接口返回码：%d", static_cast<int>(pointers.size()), rc);
  return rc;
}

// Checks the login before the arguments, so a bad list gives -5 while logged out and -1 otherwise.
int Unsubscribe(ConnectionState& c, char** ids, int count) {
  MdSession& s = c.engine().live.session;
  if (!s.loggedIn()) {
    WriteLogf("QVAPI提示：与服务器的连接已断开或未连接！");
    return -5;
  }
  if (!ids || count <= 0) return -1;
  // Codes that are not subscribed are dropped; if none remain, the call succeeds without a
  // request.
  std::vector<char*> collected = s.FilterSubscribed(ids, count, /*subscribed=*/true);
  if (collected.empty()) return 0;
  const int rc = s.RequestUnsubscribe(collected.data(), static_cast<int>(collected.size()), -1);
  WriteLogf("QVAPI消息：批量退订合约行情，合约数：%d，接口返回码：%d", static_cast<int>(collected.size()), rc);
  return rc;
}

// Changes the stored front without starting the API. Null or empty input is ignored, and an
// address of 64 bytes or more is logged and leaves the old one in place.
void SetMarketFront(ConnectionState& c, const char* front) {
  if (!front || !*front) return;
  if (std::strlen(front) >= kFrontLimit) {
    WriteLogf("QVAPI错误：CTP接口Api行情前置地址配置错误！");
    return;
  }
  MdSession& s = c.engine().live.session;
  std::string stored;
  TakeFront(s, front, &stored);
  s.StartApi(front, /*start=*/false);  // registered on the current API at once
}

void SetCacheInstruments(ConnectionState& c, const char* list) {
  if (!list || !*list) return;
  c.engine().live.session.SetCacheList(list);
  WriteLogf("QVAPI消息：订阅接口缓存合约的合约！");
}

const char* MdApiTradingDay(ConnectionState& c) {
  // Each thread has its own buffer, so the returned pointer stays usable until the same thread
  // calls again.
  thread_local char day[16];
  return c.engine().live.session.ApiTradingDay(day) ? day : nullptr;
}

// The library's version text only while a market-data API object exists;
// the host shows "unknown" otherwise.
const char* MdApiVersion(ConnectionState& c) {
  return c.engine().live.session.HasApi() ? CThostFtdcMdApi::GetApiVersion() : nullptr;
}

// Shuts down in the order of the data flow: refuse new quotes, stop the worker that consumes them,
// then release the API that produces them.
void StopMarketData(ConnectionState& c) {
  c.engine().live.acceptingQuotes = false;
  StopQuoteWorker(c.engine().live);
  MdSession& s = c.engine().live.session;
  {
    MutexLock lock(s.connection());
    // Marked down without the reconnecting flag, as this stop is not followed by a new connection.
    s.MarkDown(/*reconnecting=*/false);
  }
  ReleaseApi(s.DetachApi());
  // Joined so that no release thread is still running when the caller goes on with its teardown.
  s.JoinReleaseThreads();
}

}  // namespace slot

}  // namespace ostrevin
