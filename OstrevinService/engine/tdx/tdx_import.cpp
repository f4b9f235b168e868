/*
 * Adds bars from a TDX installation to the engine's own K-line files, where a stored bar wins over
 * an imported one of the same time. ImportTdxAll lists the engine's files for the chosen periods
 * and runs ImportTdxKey on their keys; that finds the source through TdxSourceFinder, reads it and
 * passes the bars to ImportDays or ImportMinutes. These two merge and rewrite under the
 * destination's exclusive lock and log after releasing it. A result of -1 means failure; 0 or more
 * counts the key as processed, even when nothing was added.
 */
#include "OstrevinService/engine/tdx/tdx_import.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/tdx/tdx_file.h"
#include "OstrevinService/engine/tdx/tdx_merge.h"
#include "OstrevinService/engine/tdx/tdx_stored.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {

namespace fs = std::filesystem;

namespace {

// These helpers know ASCII only. Unlike the <cctype> functions they ignore the locale and are
// defined for negative char values.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// A null flag means the import cannot be cancelled. Relaxed order is enough, as the flag is only
// polled and no other data is read on the strength of it.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Two bar lists with the same timestamps in the same order: nothing to add.
bool SameTimes(const std::vector<KlineBar>& a, const std::vector<KlineBar>& b) {
  // Values need no comparison because a merge keeps the stored bar at each time. A stored list
  // that is unsorted or repeats a time differs from its merged form, so it is rewritten even
  // without a new bar.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].timestamp != b[i].timestamp) return false;
  return true;
}

// The word of an import log line for a refused engine file.
const char* ReadStatusText(const StorageStatus& st) {
  if (st.ok()) return "ok";
  return st.code() == StorageCode::kIoError ? "io error" : "damaged";
}

int ImportDays(const std::string& dest, const std::string& key, const std::string& instrumentId,
               const std::vector<KlineBar>& tdxBars) {
  StorageStatus st;
  StorageStatus written;
  int added = 0;
  {
    // The lock spans reading, merging and writing. If it were released in between, bars written by
    // another holder of the lock would be lost in the rewrite.
    FileLock lock(dest, FileLock::kExclusive);
    std::vector<KlineBar> stored;
    st = ReadStoredDayBars(dest, &stored);
    // Rewriting after such a read would replace bars that could not be read with the TDX bars
    // alone.
    if (!ForbidsRewrite(st)) {
      std::vector<KlineBar> merged = MergeDayBars(stored, tdxBars);
      // Returning here releases the lock through its destructor and leaves the file unwritten.
      if (SameTimes(merged, stored)) return 0;
      written = WriteDayKFile(dest.c_str(), instrumentId.c_str(), merged, KlineBar{});
      added = static_cast<int>(merged.size() - stored.size());
    }
  }
  // The writer's line, after the file's lock.
  if (!written.ok()) {
    WriteLog(written.line().c_str());
    return -1;
  }
  if (ForbidsRewrite(st)) {
    WriteLogf("QVAPI错误：通达信K线数据导入，读取目标文件失败(%s)，合约[%s]保持不变：%s。", ReadStatusText(st),
              key.c_str(), Utf8ToAnsi(dest).c_str());
    return -1;
  }
  return added;
}

// A lock that is released and at once taken again is not handed to a
// thread waiting for it, so the bar IO thread could wait for a whole file.
// After a few milliseconds of work under the lock the import steps aside
// briefly before taking it again.
class LockPacer {
 public:
  // Call this while the lock is free; sleeping with it held would only keep the waiting thread
  // waiting longer. The start time is taken again after the sleep, so the pause does not count
  // towards the next 10 ms.
  void BeforeLock() {
    auto now = std::chrono::steady_clock::now();
    if (now - since_ < std::chrono::milliseconds(10)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    since_ = std::chrono::steady_clock::now();
  }

 private:
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Trading days are merged and written one at a time, so days already written stay in the file when
// a later one fails or the run is cancelled. The result is then -1, whatever was added before.
int ImportMinutes(const std::string& dest, const std::string& key, const std::string& instrumentId,
                  const char* dataType, uint8_t mode, const std::vector<KlineBar>& tdxBars,
                  const std::atomic<bool>* cancel) {
  size_t trailing = 0;
  std::vector<TdxTradingDay> days = GroupTdxMinuteBars(tdxBars, &trailing);
  if (trailing > 0)
    WriteLogf("QVAPI提示：通达信K线数据导入，合约[%s]文件末尾%zu根夜盘K线尚无对应的日盘交易日，已跳过。",
              instrumentId.c_str(), trailing);
  int added = 0;
  bool failed = false;
  LockPacer pacer;
  for (const TdxTradingDay& day : days) {
    // Cancelling takes effect between days, never during a rewrite, and counts as a failure so
    // that the key is not reported as processed.
    if (Cancelled(cancel)) {
      failed = true;
      break;
    }
    // One day's read-merge-write under the file's lock (the IO thread waits
    // at most for a few days); the lines are written after it.
    enum class Outcome { kUnchanged, kSkipped, kWritten, kWriteFailed, kReadFailed } outcome;
    StorageStatus st;
    StorageStatus written;
    int diff = 0;
    pacer.BeforeLock();
    {
      FileLock lock(dest, FileLock::kExclusive);
      std::vector<KlineBar> stored;
      // A count that stays at -1 means no index count for this day, which rules out the shortcut
      // below and leads to a full merge.
      int indexCount = -1, barsPerDay = 0;
      st = ReadStoredMinuteDay(dest, mode, instrumentId, day.tradingDay, &stored, &indexCount, &barsPerDay);
      if (ForbidsRewrite(st)) {
        outcome = Outcome::kReadFailed;
      } else if (indexCount >= 0 && static_cast<size_t>(indexCount) == day.bars.size()) {
        // Equal counts are taken to mean the same day: with 225 bars in the index and 225 from
        // TDX, the times are not compared at all.
        outcome = Outcome::kSkipped;
      } else {
        // Two merges are needed because a stored night bar may carry another date than the TDX
        // one. The first gives an imported bar the stored stamp with the same time of day, for
        // instance 00:30 on the 6th becomes 00:30 on the 4th; the second can then drop it as a
        // duplicate. Without the first, both would be kept.
        std::vector<KlineBar> restamped = MergeMinuteBars(stored, day.bars);
        std::vector<KlineBar> merged = MergeDayBars(stored, restamped);
        if (SameTimes(merged, stored)) {
          outcome = Outcome::kUnchanged;
        } else {
          diff = static_cast<int>(merged.size()) - static_cast<int>(stored.size());
          int32_t r = 0;
          written = RewriteMinKDay(dest.c_str(), instrumentId.c_str(), day.tradingDay.c_str(), merged, mode, &r);
          // The writer reports through r as well as through its status; here 4 means written and
          // any other value a failure.
          outcome = r == 4 ? Outcome::kWritten : Outcome::kWriteFailed;
        }
      }
    }
    switch (outcome) {
      case Outcome::kReadFailed:
        WriteLogf("QVAPI错误：通达信K线数据导入，读取目标文件失败(%s)，合约[%s]交易日:%s保持不变：%s。",
                  ReadStatusText(st), key.c_str(), day.tradingDay.c_str(), Utf8ToAnsi(dest).c_str());
        failed = true;
        // This leaves only the switch; the loop itself is ended by the check after it.
        break;
      case Outcome::kSkipped:
        WriteLogf("QVAPI消息：通达信K线数据导入，合约[%s]交易日:%s索引记录数与TDX一致，跳过。", instrumentId.c_str(),
                  day.tradingDay.c_str());
        break;
      case Outcome::kUnchanged:
        break;
      case Outcome::kWritten:
      case Outcome::kWriteFailed:  // the writer's line, then the day's; the other days still go in
        if (!written.ok()) WriteLog(written.line().c_str());
        WriteLogf("QVAPI消息：通达信K线数据导入，合约[%s]交易日:%s周期：%s当日新增记录：%d。", instrumentId.c_str(),
                  day.tradingDay.c_str(), dataType, outcome == Outcome::kWritten ? diff : 0);
        if (outcome == Outcome::kWritten)
          added += diff;
        else
          failed = true;
        break;
    }
    if (outcome == Outcome::kReadFailed) break;  // the file is unreadable: no later day can be merged either
  }
  return failed ? -1 : added;
}

}  // namespace

std::string TdxCode(const std::string& instrumentId, bool czce, int currentYear) {
  if (!czce) return instrumentId;
  std::string letters, digits;
  // Letters are gathered ahead of digits, and any other character is dropped.
  for (char c : instrumentId) {
    if (IsLetter(c))
      letters += c;
    else if (IsDigit(c))
      digits += c;
  }
  // Only codes with exactly three digits lack the decade. It is taken from the latest year that
  // ends in the first digit and is no later than next year. In 2026, SR605 gives 2027 - 1 = 2026
  // and so SR2605, while SR805 gives 2027 - 9 = 2018 and so SR1805.
  if (digits.size() == 3) {
    int y = digits[0] - '0';
    int base = currentYear + 1;
    int year = base - ((base % 10 - y + 10) % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (year / 10) % 10));
  }
  return letters + digits;
}

// Trailing slashes are removed so that the joined paths get no double ones; a lone "/" stays
// because it is the root.
TdxSourceFinder::TdxSourceFinder(std::string tdxFolderUtf8) : folder_(std::move(tdxFolderUtf8)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

// Looks for the exact spelling first and falls back to a comparison without case; an empty result
// means neither was found. A folder's names are listed once per finder, so a file that appears
// later is found only under its exact spelling.
std::string TdxSourceFinder::Resolve(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  auto it = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& l) { return l.dir == dir; });
  if (it == listings_.end()) {
    Listing l;
    l.dir = dir;
    // The error_code forms keep this from throwing. A folder that cannot be read gets an empty or
    // partial listing, which is kept like any other.
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec))
      l.names.push_back(d->path().filename().string());
    listings_.push_back(std::move(l));
    // push_back may move the elements, so the iterator is taken afresh from the end.
    it = listings_.end() - 1;
  }
  for (const std::string& n : it->names)
    if (EqualsIgnoringCase(n, name)) return dir + "/" + n;
  return std::string();
}

// Returns a path even when the file is missing, so that the caller can log where it was expected;
// *exists tells the two apart. The path is empty only for an unknown period, an empty folder or an
// empty key.
std::string TdxSourceFinder::SourcePath(const char* dataType, const std::string& key, bool* exists) {
  *exists = false;
  const TdxPeriod* period = FindTdxPeriod(dataType);
  if (!period || folder_.empty() || key.empty()) return std::string();
  std::string market, instrument;
  size_t hash = key.find('#');
  if (hash != std::string::npos) {
    market = key.substr(0, hash);
    instrument = key.substr(hash + 1);
  } else {
    instrument = key;
    // A bare code names no market, so the part before '#' is taken from the state key made for it.
    std::string made = MakeStateKey("", key.c_str());
    market = made.substr(0, made.find('#'));
  }
  // Market 28 is CZCE even for an expired contract the index no longer has.
  bool czce = market == "28" || MakeStateKey("", instrument.c_str()).rfind("28#", 0) == 0;
  std::string name = market + "#" + TdxCode(instrument, czce, CstNow().year) + period->extension;
  // Key "30#rb2605" with ".day" becomes "30#RB2605.DAY". Files spelled otherwise are still found,
  // since Resolve ignores case.
  for (char& c : name) c = Upper(c);

  std::string nominal = folder_ + "/" + period->tdxFolder + "/" + name;
  // Walk vipdoc/ds/<period>/<name>, each part exact or case-insensitive.
  std::string dir = folder_;
  std::string rest = std::string(period->tdxFolder) + "/" + name;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // dir holds the spelling found on disk so far, so each part is looked up in a folder that
    // really exists.
    dir = Resolve(dir, part);
    if (dir.empty()) return nominal;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  *exists = fs::is_regular_file(dir, ec);
  return *exists ? dir : nominal;
}

// Returns 0 when there is nothing to import: a missing source, an unknown period, or a file that
// is empty, uneven, too large or without a valid record. -1 is kept for a source that could not be
// read whole, a destination path that could not be built, and a failed merge or write.
int ImportTdxKey(const std::string& dataDir, TdxSourceFinder& finder, const std::string& key, const char* dataType,
                 const std::atomic<bool>* cancel) {
  // A null dataType is logged as an empty string, because %s must not get a null pointer.
  WriteLogf("QVAPI消息：通达信K线数据导入开始，合约key：%s，周期：%s。", key.c_str(), dataType ? dataType : "");
  if (key.empty()) {
    WriteLogf("QVAPI错误：通达信K线数据导入，stateKey为空。");
    return 0;
  }
  const TdxPeriod* period = FindTdxPeriod(dataType);
  if (!period) return 0;
  bool exists = false;
  std::string source = finder.SourcePath(dataType, key, &exists);
  if (!exists) {
    WriteLogf("QVAPI错误：通达信K线数据导入，通达信源文件不存在 path=%s。", Utf8ToAnsi(source).c_str());
    return 0;
  }
  size_t hash = key.find('#');
  // A bare "rb2605" can have a source and still ends here, as does "30#", where nothing follows
  // the '#'.
  if (hash == std::string::npos || hash + 1 == key.size()) {
    WriteLogf("QVAPI错误：通达信K线数据导入，stateKey格式非法，无法提取合约代码。");
    return 0;
  }
  std::string instrumentId = key.substr(hash + 1);

  std::vector<KlineBar> tdxBars;
  size_t skipped = 0;
  const StorageStatus read = ReadTdxFile(source, period->dayFormat, &tdxBars, &skipped);
  if (read.code() == StorageCode::kIoError) {
    WriteLogf("QVAPI错误：通达信K线数据导入，读取通达信源文件失败 path=%s。", Utf8ToAnsi(source).c_str());
    return -1;
  }
  if (skipped > 0)
    WriteLogf("QVAPI警告：通达信K线数据导入，合约[%s]跳过无效记录%zu条 path=%s。", instrumentId.c_str(), skipped,
              Utf8ToAnsi(source).c_str());
  if (!read.ok() || tdxBars.empty()) return 0;

  DataFilePath built = BuildDataFilePath(dataDir, period->dataType, key.c_str(), "", false);
  if (!built.status.ok()) {
    WriteLog(built.status.line().c_str());
    WriteLogf("QVAPI错误：通达信K线数据导入，生成目标路径异常：%s。",
              Utf8ToAnsi(DataPathRefusalReason(built.status)).c_str());
    return -1;
  }
  const std::string& dest = built.path;
  if (period->dayFormat) return ImportDays(dest, key, instrumentId, tdxBars);
  // Day files, the only ones with minuteMode -1, have returned above, so the cast to an unsigned
  // byte sees just 0 or 1.
  return ImportMinutes(dest, key, instrumentId, period->dataType, static_cast<uint8_t>(period->minuteMode), tdxBars,
                       cancel);
}

int ImportTdxAll(const TdxImportOptions& options) {
  if (options.tdxFolder.empty()) {
    WriteLogf("QVAPI错误：通达信K线数据导入，通达信安装路径为空。");
    return 0;
  }
  // The folder arrives in the ANSI code page while file access uses UTF-8. Log lines are ANSI,
  // which is why the message below prints the option unconverted and other paths are converted
  // back.
  std::string folder = AnsiToUtf8(options.tdxFolder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    WriteLogf("QVAPI错误：通达信K线数据导入，通达信目录不存在 %s。", options.tdxFolder.c_str());
    return 0;
  }
  std::vector<const TdxPeriod*> periods;
  if (options.day) periods.push_back(&kTdxPeriods[0]);
  if (options.min1) periods.push_back(&kTdxPeriods[1]);
  if (options.min5) periods.push_back(&kTdxPeriods[2]);
  if (periods.empty()) {
    WriteLogf("QVAPI警告：通达信K线数据导入，未勾选任何导入周期，直接退出。");
    return 0;
  }

  // One finder serves all keys and periods, so each TDX folder is listed at most once per run.
  TdxSourceFinder finder(folder);
  std::vector<std::string> processed;
  // The try encloses the loop over periods, so a folder that cannot be scanned also ends the
  // periods after it. Keys processed up to then are still reported and counted.
  try {
    for (const TdxPeriod* p : periods) {
      if (Cancelled(options.cancel)) break;
      fs::path engineFolder = fs::path(options.dataDir) / p->engineFolder;
      if (!fs::is_directory(engineFolder, ec)) {
        WriteLogf("QVAPI警告：通达信K线数据导入，目录不存在，跳过：%s。", Utf8ToAnsi(engineFolder.string()).c_str());
        continue;
      }
      // Only the engine's own files of the period: "<key>.day" and so on.
      const char* ext = p->minuteMode < 0 ? ".day" : p->minuteMode == 0 ? ".min1" : ".min5";
      // Keys come from files the engine already has, so an instrument known only to TDX is not
      // imported. They are collected before the first import, which keeps rewrites from changing
      // the folder during the scan.
      std::vector<std::string> keys;
      fs::directory_iterator it(engineFolder);  // throws: ends the scan with its line
      for (const fs::directory_entry& entry : it) {
        if (!entry.is_regular_file()) continue;
        const fs::path& name = entry.path();
        if (name.extension() != ext) continue;
        std::string key = name.stem().string();
        if (!key.empty()) keys.push_back(std::move(key));
      }
      std::sort(keys.begin(), keys.end());
      for (const std::string& key : keys) {
        if (Cancelled(options.cancel)) break;
        // One entry is added per key and period: a key imported for days and for 1-minute bars is
        // listed twice and adds 2 to the result.
        if (ImportTdxKey(options.dataDir, finder, key, p->dataType, options.cancel) >= 0) processed.push_back(key);
      }
    }
  } catch (const std::exception& e) {
    WriteLogf("QVAPI错误：通达信K线数据导入，遍历目录异常 err=%s。", e.what());
  }

  if (processed.empty()) {
    WriteLogf("QVAPI消息：通达信K线数据导入全部任务执行完毕，无成功处理的合约。");
  } else {
    std::string joined;
    for (const std::string& k : processed) {
      if (!joined.empty()) joined += ',';
      joined += k;
    }
    WriteLogf("QVAPI消息：通达信K线数据导入全部任务执行完毕，成功处理合约标识：%s。", joined.c_str());
  }
  return static_cast<int>(processed.size());
}

}  // namespace ostrevin
