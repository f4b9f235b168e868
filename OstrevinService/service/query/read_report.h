// The one place where a data-file read's status becomes log lines.
#pragma once

#include "OstrevinService/engine/storage/damaged_files.h"
#include "OstrevinService/engine/storage/storage_status.h"

namespace ostrevin {

// Nothing for ok. A damaged file's line, with " 文件：<path>" behind it, the
// first time damaged finds that file as it is now; any other line as it
// is; then the status's notes, each every time.
void LogReadStatus(const StorageStatus& status, DamagedFiles& damaged);

}  // namespace ostrevin
