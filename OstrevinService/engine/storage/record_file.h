// Shared steps of the files that begin with a DataFileHeader (tick,
// 5-second, day): reading and checking the header, counting the records a
// file really holds, and the writers' failure type.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/file_io.h"

namespace ostrevin {

// A writer's failure; what() is UTF-8 and becomes the text of its log line.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class HeaderCheck { kOk, kShort, kIoError, kMagic, kRecordSize };
// Reads and checks the header at offset 0 (magic, and record size when
// recordSize > 0).
HeaderCheck ReadDataHeader(const DataFile& f, const char* magic, int32_t recordSize, DataFileHeader* h);
bool WriteDataHeader(const DataFile& f, const DataFileHeader& h);

// Whole records behind the header of a file of size bytes.
int64_t RecordsInFile(int64_t size, int32_t recordSize);
// A header's count limited to what the file holds; negative counts are 0.
int32_t ClampCount(int64_t counted, int64_t held);

// Byte offset of record i.
inline uint64_t RecordOffset(int64_t i, int32_t recordSize) {
  return kDataFileHeaderBytes + static_cast<uint64_t>(i) * static_cast<uint64_t>(recordSize);
}

// A writer's failure line (GBK): into *quietLine when the caller asked for
// it, else to the log.
void ReportFailure(std::string line, std::string* quietLine);

// A reader's line for a damaged file (GBK, from FormatLogLine), logged with
// the file's path the first time the reader meets this file as it is now
// (its path, size, modification time and first bytes), and not again while
// it stays so: a damaged file is reported once, not at every query. True
// when it was logged.
bool ReportDamagedFile(const DataFile& f, const std::string& path, const std::string& line);

// Texts for log arguments: engine paths are UTF-8, log arguments GBK.
std::string GbkPath(const std::string& utf8Path);

}  // namespace ostrevin
