/*
 * Turns files of fixed 32-byte records into engine bars. ReadTdxFile checks the file's kind and
 * length, loads it whole and passes the bytes to ParseTdxRecords, which has ConvertRecord judge
 * each record and counts the refused ones. Numbers are assembled byte by byte, so neither the
 * host's byte order nor alignment matters. The dayFormat flag decides how a record's first four
 * bytes are read and which time base its stamp gets.
 */
#include "OstrevinService/engine/tdx/tdx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/cst_clock.h"

namespace ostrevin {

// The order of the rows matters: the import picks them by index, 0 for days, 1 for 1-minute and 2
// for 5-minute bars.
const TdxPeriod kTdxPeriods[3] = {
    {"dayk", "DayKData", "vipdoc/ds/lday", ".day", true, -1},
    {"min1k", "Min1KData", "vipdoc/ds/minline", ".lc1", false, 0},
    {"min5k", "Min5KData", "vipdoc/ds/fzline", ".lc5", false, 1},
};

const TdxPeriod* FindTdxPeriod(const char* dataType) {
  if (!dataType) return nullptr;
  for (const TdxPeriod& p : kTdxPeriods)
    if (std::strcmp(p.dataType, dataType) == 0) return &p;
  return nullptr;
}

namespace {

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  // Bytes are widened to unsigned before the shift, since p[3] << 24 on a plain int would overflow
  // from 0x80 upwards.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const unsigned char* p) { return static_cast<int32_t>(U32(p)); }
float F32(const unsigned char* p) {
  uint32_t bits = U32(p);
  float f;
  // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
  // forbid.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Zero counts as usable; NaN and the infinities fail in isfinite.
bool UsablePrice(float v) { return std::isfinite(v) && v >= 0.0f; }

// One record into a bar; false when it names no real moment or carries an
// unusable value.
bool ConvertRecord(const unsigned char* r, bool dayFormat, KlineBar* bar) {
  int64_t stamp;
  if (dayFormat) {
    int32_t date = I32(r);
    if (date <= 0) return false;
    // 20250103 splits into 2025, 1 and 3; a date such as 20250230 splits as well and is caught by
    // the calendar check.
    int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (!IsValidCivil(year, month, day, 0, 0, 0)) return false;
    stamp = CstMidnightEpoch(year, month, day);
  } else {
    unsigned code = U16(r), minutes = U16(r + 2);
    // Code 43111 is 21 x 2048 + 103, which gives 2025, month 1, day 3. The largest code, 65535,
    // gives 31 and so the year 2035.
    int year = 2004 + static_cast<int>(code / 2048);
    int month = static_cast<int>(code % 2048 / 100), day = static_cast<int>(code % 2048 % 100);
    if (minutes >= 24 * 60) return false;
    int hour = static_cast<int>(minutes / 60), minute = static_cast<int>(minutes % 60);
    if (!IsValidCivil(year, month, day, hour, minute, 0)) return false;
    stamp = UtcSecondsFromCivil(year, month, day, hour, minute, 0);
  }
  float open = F32(r + 4), high = F32(r + 8), low = F32(r + 12), close = F32(r + 16);
  int32_t volume = I32(r + 24);
  if (!UsablePrice(open) || !UsablePrice(high) || !UsablePrice(low) || !UsablePrice(close) || volume < 0)
    return false;
  // The bar is filled only after all checks have passed, so a refused record leaves it untouched.
  bar->timestamp = stamp;
  bar->open = open;
  bar->high = high;
  bar->low = low;
  bar->close = close;
  bar->volume = volume;
  bar->turnover = 0;
  bar->openInterestDelta = 0;
  bar->tickCount = kTdxTickCount;
  return true;
}

}  // namespace

void ParseTdxRecords(const unsigned char* data, size_t size, bool dayFormat, std::vector<KlineBar>* bars,
                     size_t* skipped) {
  size_t left = 0;
  size_t n = data ? size / kTdxRecordSize : 0;
  // Bars are appended to those the caller already holds, so the room is reserved on top of the
  // current size.
  bars->reserve(bars->size() + n);
  for (size_t i = 0; i < n; ++i) {
    KlineBar bar;
    if (ConvertRecord(data + i * kTdxRecordSize, dayFormat, &bar))
      bars->push_back(bar);
    else
      ++left;
  }
  if (skipped) *skipped = left;
}

StorageStatus ReadTdxFile(const std::string& path, bool dayFormat, std::vector<KlineBar>* bars, size_t* skipped) {
  bars->clear();
  if (skipped) *skipped = 0;
  if (path.empty()) return StorageStatus::Error(StorageCode::kMissing, path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? StorageStatus::Error(StorageCode::kMissing, path)
                                               : StorageStatus::Error(StorageCode::kIoError, path, std::string(), errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    const int err = errno;
    ::close(fd);
    return StorageStatus::Error(StorageCode::kIoError, path, std::string(), err);
  }
  // A folder can be opened read-only without an error, so it is recognised only here.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return StorageStatus::Error(StorageCode::kMissing, path);
  }
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  if (length == 0 || length % kTdxRecordSize != 0 || length > kTdxMaxFileBytes) {
    ::close(fd);
    // Empty is tested first, since 0 is also a multiple of 32. A file that is both too large and
    // uneven reports kLimit.
    return StorageStatus::Error(length == 0                    ? StorageCode::kEmpty
                                : length > kTdxMaxFileBytes    ? StorageCode::kLimit
                                                               : StorageCode::kRecordSize,
                                path);
  }
  std::vector<unsigned char> data(static_cast<size_t>(length));
  size_t got = 0;
  int err = 0;
  // read may deliver less than asked, so it is repeated until the buffer is full. An early end of
  // file leaves err at 0, while a failed call stores its errno.
  while (got < data.size()) {
    ssize_t r = ::read(fd, data.data() + got, data.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  // A file that shrank or failed while it was read is not a short file.
  if (got != data.size()) return StorageStatus::Error(StorageCode::kIoError, path, std::string(), err);
  ParseTdxRecords(data.data(), data.size(), dayFormat, bars, skipped);
  return StorageStatus::Ok();
}

}  // namespace ostrevin
