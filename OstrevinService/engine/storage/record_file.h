// Shared steps of the files that begin with a DataFileHeader (tick,
// 5-second, day): reading and checking the header, counting the records a
// file really holds, and the writers' failure statuses.
#pragma once

#include <cstdint>
#include <string>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/storage_status.h"

namespace ostrevin {

// Reads and checks the header at offset 0 (magic, and record size when
// recordSize > 0): kShortHeader, kForeignMagic, kRecordSize or kIoError,
// without a line and not marked damaged (the caller words its failure).
StorageStatus ReadDataHeader(const DataFile& f, const char* magic, int32_t recordSize, DataFileHeader* h);
IoResult WriteDataHeader(const DataFile& f, const DataFileHeader& h);

// Whole records behind the header of a file of size bytes.
int64_t RecordsInFile(int64_t size, int32_t recordSize);
// A header's count limited to what the file holds; negative counts are 0.
int32_t ClampCount(int64_t counted, int64_t held);

// Byte offset of record i.
inline uint64_t RecordOffset(int64_t i, int32_t recordSize) {
  return kDataFileHeaderBytes + static_cast<uint64_t>(i) * static_cast<uint64_t>(recordSize);
}

// The path of a reader's file (dataType, key and trading day as for
// BuildDataFilePath, no folder made), or kInvalidArgument with the
// refusal's line.
StorageStatus ReaderPath(const std::string& dataDir, const char* dataType, const char* key, const char* tradingDay, std::string* path);

// A writer's failure with its log line (GBK); kIoError carries err, the
// errno of the file call that failed.
StorageStatus WriteFailure(StorageCode code, const std::string& path, std::string line, int err = 0);

// Texts for log arguments: engine paths are UTF-8, log arguments GBK.
std::string GbkPath(const std::string& utf8Path);

}  // namespace ostrevin
