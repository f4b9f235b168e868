#include "OstrevinService/engine/storage/record_file.h"

#include <utility>

#include "OstrevinService/service/core/host_events.h"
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

}  // namespace ostrevin
