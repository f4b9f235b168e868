#include "OstrevinService/engine/storage/record_file.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_set>
#include <utility>

#include "OstrevinService/core/log.h"
#include "common/codepage.h"

namespace ostrevin {

HeaderCheck ReadDataHeader(const DataFile& f, const char* magic, int32_t recordSize, DataFileHeader* h) {
  uint8_t raw[kDataFileHeaderBytes];
  int64_t got = f.ReadAt(0, raw, sizeof raw);
  if (got < 0) return HeaderCheck::kIoError;
  if (got < static_cast<int64_t>(sizeof raw)) return HeaderCheck::kShort;
  *h = DecodeDataFileHeader(raw);
  if (!HasMagic(h->magic, sizeof h->magic, magic)) return HeaderCheck::kMagic;
  if (recordSize > 0 && h->recordSize != recordSize) return HeaderCheck::kRecordSize;
  return HeaderCheck::kOk;
}

bool WriteDataHeader(const DataFile& f, const DataFileHeader& h) {
  uint8_t raw[kDataFileHeaderBytes];
  EncodeDataFileHeader(h, raw);
  return f.WriteAt(0, raw, sizeof raw);
}

int64_t RecordsInFile(int64_t size, int32_t recordSize) {
  if (recordSize <= 0 || size <= static_cast<int64_t>(kDataFileHeaderBytes)) return 0;
  return (size - static_cast<int64_t>(kDataFileHeaderBytes)) / recordSize;
}

int32_t ClampCount(int64_t counted, int64_t held) {
  if (counted <= 0 || held <= 0) return 0;
  int64_t n = counted < held ? counted : held;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void ReportFailure(std::string line, std::string* quietLine) {
  if (quietLine)
    *quietLine = std::move(line);
  else
    WriteLog(line.c_str());
}

std::string GbkPath(const std::string& utf8Path) { return Utf8ToAnsi(utf8Path); }

namespace {

// What identifies a file's present state: path, size, modification time and
// the first bytes (FNV-1a), so a file damaged again after a repair is news.
uint64_t FileState(const DataFile& f, const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(path.data(), path.size());
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mix(&st.st_size, sizeof st.st_size);
    mix(&st.st_mtim, sizeof st.st_mtim);
  }
  unsigned char first[256];
  const int64_t n = f.ReadAt(0, first, sizeof first);
  if (n > 0) mix(first, static_cast<size_t>(n));
  return h;
}

}  // namespace

bool ReportDamagedFile(const DataFile& f, const std::string& path, const std::string& line) {
  static std::mutex mu;
  static std::unordered_set<uint64_t>* seen = new std::unordered_set<uint64_t>();  // lives until unload
  const uint64_t state = FileState(f, path);
  {
    std::lock_guard<std::mutex> lock(mu);
    if (seen->size() >= 4096) seen->clear();  // bounded: a forgotten file is reported again
    if (!seen->insert(state).second) return false;
  }
  const std::string text = line + FormatLogLine(" 文件：%s", GbkPath(path).c_str());
  WriteLog(text.c_str());
  return true;
}

}  // namespace ostrevin
