// The three background operations of the engine object: TDX import,
// main-contract update and night-flag update, each on a one-shot thread.
#include <cerrno>
#include <cstring>
#include <memory>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/tdx/tdx_import.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/service/tasks/background_tasks.h"
#include "common/cst_clock.h"

namespace ostrevin {

namespace {

// A path may take 259 bytes; ImportTdxKlines refuses one of 260, because the terminator needs the
// last byte.
constexpr size_t kTdxPathSize = 260;  // the folder text with its terminator
constexpr int kTaskStopWaitMs = 20000;

// Own copy of the caller's arguments. ImportTdxKlines returns while the import still runs, so the
// thread must not read the caller's path pointer.
struct TdxImportArgs {
  char tdxFolder[kTdxPathSize];
  bool day, min1, min5;
};

// Lowers the busy flag on every way out of the import thread, exceptions included. Were it left
// raised, each later ImportTdxKlines call would return -2.
class BusyFlagRelease {
 public:
  explicit BusyFlagRelease(std::atomic<bool>* busy) : busy_(busy) {}
  ~BusyFlagRelease() { busy_->store(false); }

 private:
  std::atomic<bool>* busy_;
};

void TdxImportThread(BackgroundTasks& tasks, std::unique_ptr<TdxImportArgs> args) {
  BusyFlagRelease release(&tasks.tdxBusy);
  WriteLogf("QVAPI消息：通达信K线数据导入后台线程开始执行任务。");
  try {
    TdxImportOptions o;
    o.tdxFolder = args->tdxFolder;
    o.day = args->day;
    o.min1 = args->min1;
    o.min5 = args->min5;
    // This is the registry's own flag, raised by Stop, so a long import can be asked to end early.
    o.cancel = &tasks.threads.CancelFlag();
    o.dataDir = DataDirectory();
    int n = ImportTdxAll(o);
    WriteLogf("QVAPI消息：通达信K线数据导入任务执行完毕，导入总条数：%d。", n);
  } catch (const std::exception& e) {
    WriteLogf("QVAPI错误：通达信K线数据导入异常终止：%s。", e.what());
  } catch (...) {
    WriteLogf("QVAPI错误：通达信K线数据导入发生未知异常。");
  }
}

void MainContractThread(BaseInfoDb& db) {
  int hour = CstNow().hour;
  // Only the hour is compared: 18:59 has hour 18 and runs, 19:00 is skipped.
  if (hour < 15 || hour > 18) {
    WriteLogf("QVAPI消息：当前时间%d点，不在收盘更新时段(15:00~19:00)，跳过主力次主力合约更新", hour);
    return;
  }
  if (CalcAllMainContracts(db)) {
    db.SaveIfModified();  // on disk before the host hears of it
    WriteLogf("QVAPI消息：后台线程执行主力/次主力合约更新完成!");
  } else
    WriteLogf("QVAPI消息：后台线程执行主力/次主力合约更新失败!");
}

void NightProductThread(BaseInfoDb& db) {
  int hour = CstNow().hour;
  // The window crosses midnight, hence the "or": 23 passes the first test, 3 the second, while 9
  // and 20 pass neither.
  if (hour >= 21 || hour < 9) {
    if (CalcNightProducts(db)) {
      db.SaveIfModified();
      WriteLogf("QVAPI消息：后台线程执行夜盘品种标记更新完成，已按同品种合约成交量判定夜盘标识。");
    } else
      WriteLogf("QVAPI错误：后台线程执行夜盘品种标记更新失败，数据库操作异常。");
  } else {
    WriteLogf("QVAPI消息：当前时间%d点，不在夜盘更新时段(21:00~09:00)，跳过夜盘品种更新", hour);
  }
}

}  // namespace

namespace slot {

int ImportTdxKlines(BackgroundTasks& tasks, const char* tdxPath, bool day, bool min1, bool min5) {
  if (!tdxPath || !*tdxPath) {
    WriteLogf("QVAPI【TDX导入】错误：通达信路径为空");
    return -1;
  }
  size_t length = std::strlen(tdxPath);
  if (length >= kTdxPathSize) {
    WriteLogf("QVAPI【TDX导入】错误：通达信路径过长(%zu字节，最多%zu字节)", length, kTdxPathSize - 1);
    return -1;
  }
  // Test and set in one atomic step, so of two simultaneous callers just one goes on. The path
  // checks come first because their returns do not lower the flag.
  if (tasks.tdxBusy.exchange(true)) {
    WriteLogf("QVAPI【TDX导入】提示：导入任务正在后台运行，禁止重复提交");
    return -2;
  }
  auto args = std::make_unique<TdxImportArgs>();
  // The zero fill supplies the terminator; the copy below takes only the bytes of the path.
  std::memset(args.get(), 0, sizeof *args);
  std::memcpy(args->tdxFolder, tdxPath, length);
  args->day = day;
  args->min1 = min1;
  args->min5 = min5;
  // The thread owns the block from here on; a thread that is never made
  // frees it with the closure.
  auto shared = std::make_shared<std::unique_ptr<TdxImportArgs>>(std::move(args));
  // std::function needs a copyable closure and a unique_ptr is not copyable, hence the shared_ptr
  // around it.
  if (!tasks.threads.Start([&tasks, shared] { TdxImportThread(tasks, std::move(*shared)); })) {
    // errno is read before the log call, which may change it. With no thread there is no
    // BusyFlagRelease either, so the flag is lowered here.
    unsigned long code = static_cast<unsigned long>(errno);
    tasks.tdxBusy.store(false);
    WriteLogf("QVAPI【TDX导入】创建后台线程失败，错误码：%lu", code);
    return -3;
  }
  WriteLogf("QVAPI【TDX导入】后台任务已成功启动，接口立即返回");
  return 0;
}

// Returns 1 once the thread is started, even if the thread then finds the hour outside its window
// and skips the update. db is captured by reference and must outlive the task.
int UpdateMainContracts(BackgroundTasks& tasks, BaseInfoDb& db) {
  if (!tasks.threads.Start([&db] { MainContractThread(db); })) {
    WriteLogf("QVAPI错误：创建主力次主力合约后台更新线程失败！");
    return 0;
  }
  WriteLogf("QVAPI消息：已启动后台线程执行主力与次主力合约更新！");
  return 1;
}

int UpdateNightProducts(BackgroundTasks& tasks, BaseInfoDb& db) {
  WriteLogf("QVAPI消息：启动后台线程执行夜盘品种标记更新");
  if (!tasks.threads.Start([&db] { NightProductThread(db); })) {
    WriteLogf("QVAPI消息：创建夜盘品种更新后台线程失败");
    return 0;
  }
  return 1;
}

void StopBackgroundTasks(BackgroundTasks& tasks) { tasks.threads.Stop(kTaskStopWaitMs); }

}  // namespace slot
}  // namespace ostrevin
