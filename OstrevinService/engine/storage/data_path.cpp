/*
 * Turns a data type, key and trading day into the path of a data file, and converts the 186-byte
 * file header between struct and bytes. BuildDataFilePath delegates to Build, which checks type,
 * day and key before any folder is touched; the first refusal's reason comes back as a GBK status
 * line, from which DataPathRefusalReason recovers the text. Readers turn a bare code into a key
 * with ResolveReaderKey. The header functions share one fixed little-endian layout, so a change to
 * an offset must be made in both encoder and decoder.
 */
#include "OstrevinService/engine/storage/data_path.h"

#include <cstring>
#include <utility>

#include "OstrevinService/core/ensure_directory.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/storage/le_codec.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin {

namespace {

struct KindInfo {
  const char* type;
  const char* folder;
  bool perDay;
  const char* extension;
  const char* missingDayText;  // UTF-8
};

// Build matches type exactly, so "DAYK" finds no row. missingDayText is read only where perDay is
// true, which is why the other rows may hold nullptr.
const KindInfo kKinds[] = {
    {"tick", "QuoteData", true, ".tick", "tick类型数据必须传入有效交易日YYYYMMDD，不允许空"},
    {"sec5", "Sec5KData", true, ".sec5", "sec5类型数据必须传入有效交易日YYYYMMDD，不允许空"},
    {"min1k", "Min1KData", false, ".min1", nullptr},
    {"min5k", "Min5KData", false, ".min5", nullptr},
    {"dayk", "DayKData", false, ".day", nullptr},
};

constexpr char kRefusalPrefix[] = "QVAPI错误：生成数据文件路径失败：";

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Length limits count the GBK form; ASCII is the same in both.
size_t GbkLength(const std::string& utf8) { return IsAscii(utf8) ? utf8.size() : Utf8ToAnsi(utf8).size(); }

// Only a whole key of "." or ".." is refused, so "a..b" passes; a separator or colon is refused at
// any position.
bool KeyRefused(const std::string& key) {
  if (key == "." || key == "..") return true;
  return key.find_first_of("\\/:") != std::string::npos;
}

// The result is false in every case, so Build can set the reason and leave in one return
// statement.
bool Refuse(std::string* reason, std::string text) {
  *reason = std::move(text);
  return false;
}

// Trailing separators are dropped first, so "/data//" and "DayKData" give "/data/DayKData". A lone
// "/" is kept as the root, and an empty dir leaves name relative.
std::string JoinPath(std::string dir, const std::string& name) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

// The path, or false with *reason (UTF-8) set.
bool Build(const std::string& dataDir, const char* dataType, const char* keyText, const char* dayText, bool createFolders, std::string* out,
           std::string* reason) {
  std::string type = dataType ? dataType : "";
  std::string key = keyText ? keyText : "";
  std::string day = dayText ? dayText : "";
  if (type.empty()) return Refuse(reason, "dataType不能为空");
  const KindInfo* kind = nullptr;
  for (const KindInfo& k : kKinds)
    if (type == k.type) kind = &k;
  if (!kind) return Refuse(reason, "非法dataType，仅支持tick/sec5/min1k/min5k/dayk");
  // The day becomes a folder name below, so this check also keeps separators and ".." out of the
  // path.
  if (kind->perDay && !IsEightDigits(day.c_str())) return Refuse(reason, kind->missingDayText);
  // The key comes from queries too: it must name a file inside the folder.
  if (!key.empty() && KeyRefused(key)) return Refuse(reason, "非法合约Key（不允许路径字符）：" + AnsiToUtf8(key));

  std::string folder = JoinPath(dataDir, kind->folder);
  if (kind->perDay) folder = JoinPath(folder, day);
  // A failed creation is only logged and the path is still returned, so the caller meets the
  // failure when it opens the file.
  if (createFolders && !EnsureDirectory(folder.c_str())) {
    const std::string line = Utf8ToAnsi("QVAPI警告：目录创建失败:" + folder);
    WriteLog(line.c_str());
  }
  if (key.empty()) {
    if (GbkLength(folder) >= 260) return Refuse(reason, "根目录路径超长");
    *out = std::move(folder);
    return true;
  }
  // The key is GBK; the path inside the engine is UTF-8.
  std::string file = JoinPath(folder, (IsAscii(key) ? key : AnsiToUtf8(key)) + kind->extension);
  if (GbkLength(file) >= 260) return Refuse(reason, "文件路径超长");
  *out = std::move(file);
  return true;
}

}  // namespace

DataFilePath BuildDataFilePath(const std::string& dataDir, const char* dataType, const char* key, const char* tradingDay, bool createFolders) {
  DataFilePath r;
  std::string reason;
  if (!Build(dataDir, dataType, key, tradingDay, createFolders, &r.path, &reason)) {
    r.path.clear();
    r.status = StorageStatus::Error(StorageCode::kInvalidArgument, std::string(),
                                    Utf8ToAnsi(std::string(kRefusalPrefix) + reason));
  }
  return r;
}

std::string DataPathRefusalReason(const StorageStatus& refusal) {
  const std::string line = AnsiToUtf8(refusal.line());
  // sizeof counts the terminating NUL, which the line does not contain at that point.
  const size_t n = sizeof kRefusalPrefix - 1;
  return line.compare(0, n, kRefusalPrefix) == 0 ? line.substr(n) : line;
}

std::string ResolveReaderKey(const char* code, std::string* instrument) {
  std::string c = code ? code : "";
  size_t hash = c.find('#');
  // "30#rb2605" is returned unchanged with instrument "rb2605"; with several '#', the instrument
  // keeps the later ones.
  if (hash != std::string::npos) {
    if (instrument) *instrument = c.substr(hash + 1);
    return c;
  }
  if (instrument) *instrument = c;
  return MakeStateKey("", c.c_str());
}

DataFileHeader MakeDataFileHeader(const char* magic, const char* key, const char* tradingDay, int32_t recordSize) {
  DataFileHeader h;
  // Zeroing first leaves the unused tails of the text fields, the reserved bytes, the record count
  // and the write time at zero; callers fill in the last two.
  std::memset(&h, 0, sizeof h);
  CopyField(h.magic, magic);
  CopyField(h.key, key);
  CopyField(h.tradingDay, tradingDay);
  h.recordSize = recordSize;
  return h;
}

void EncodeDataFileHeader(const DataFileHeader& h, uint8_t out[kDataFileHeaderBytes]) {
  le::PutBytes(out + 0, h.magic, 64);
  le::PutBytes(out + 64, h.key, 81);
  le::PutBytes(out + 145, h.tradingDay, 9);
  le::Put<int32_t>(out + 154, h.recordSize);
  le::Put<int32_t>(out + 158, h.recordCount);
  le::PutBytes(out + 162, h.reserved, 16);
  le::Put<int64_t>(out + 178, h.lastWriteTime);
}

DataFileHeader DecodeDataFileHeader(const uint8_t in[kDataFileHeaderBytes]) {
  // No zeroing is needed because the seven assignments cover the whole packed struct. The contents
  // are not checked here, and the text fields may lack a terminating NUL.
  DataFileHeader h;
  le::GetBytes(h.magic, in + 0, 64);
  le::GetBytes(h.key, in + 64, 81);
  le::GetBytes(h.tradingDay, in + 145, 9);
  h.recordSize = le::Get<int32_t>(in + 154);
  h.recordCount = le::Get<int32_t>(in + 158);
  le::GetBytes(h.reserved, in + 162, 16);
  h.lastWriteTime = le::Get<int64_t>(in + 178);
  return h;
}

bool HasMagic(const char* field, size_t fieldBytes, const char* magic) {
  size_t n = std::strlen(magic);
  // The length test comes first so that memcmp cannot read past the field.
  return n <= fieldBytes && std::memcmp(field, magic, n) == 0;
}

}  // namespace ostrevin
