/*
 * Turns the status of a data-file read into log lines, with DamagedFiles deciding whether a
 * damaged file is reported again.
 */
#include "OstrevinService/service/query/read_report.h"

#include <string>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/storage/record_file.h"

namespace ostrevin {

void LogReadStatus(const StorageStatus& status, DamagedFiles& damaged) {
  if (status.ok()) return;
  if (status.damaged()) {
    // The empty line is tested first, so IsNews is not asked when nothing would be logged.
    if (!status.line().empty() && damaged.IsNews(status.path())) {
      const std::string text = status.line() + FormatLogLine(" 文件：%s", GbkPath(status.path()).c_str());
      WriteLog(text.c_str());
    }
  } else if (!status.line().empty()) {
    WriteLog(status.line().c_str());
  }
  for (const std::string& note : status.notes()) WriteLog(note.c_str());
}

}  // namespace ostrevin
