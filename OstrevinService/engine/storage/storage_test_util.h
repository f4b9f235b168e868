// Test helpers of the data files: a data directory in a temp folder, the
// log recorder, and a decoder written from the file tables byte by byte
// (independent of the structs and encoders under test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/storage/storage_status.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "common/codepage.h"
#include "ostrevin/records.h"

namespace ostrevin::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Bytes();
  Bytes b(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}
inline void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline uint64_t U(const Bytes& b, size_t off, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(b.at(off + i)) << (8 * i);
  return v;
}
inline int32_t I32(const Bytes& b, size_t off) { return static_cast<int32_t>(static_cast<uint32_t>(U(b, off, 4))); }
inline int64_t I64(const Bytes& b, size_t off) { return static_cast<int64_t>(U(b, off, 8)); }
inline double F64(const Bytes& b, size_t off) {
  uint64_t u = U(b, off, 8);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline std::string Text(const Bytes& b, size_t off, size_t width) {
  std::string s;
  for (size_t i = 0; i < width && b.at(off + i) != 0; ++i) s += static_cast<char>(b[off + i]);
  return s;
}
inline void PutU(Bytes* b, size_t off, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) b->at(off + i) = static_cast<uint8_t>(v >> (8 * i));
}

// good with width bytes at off replaced by v, little-endian.
inline Bytes With(const Bytes& good, size_t off, uint64_t v, size_t width) {
  Bytes b = good;
  PutU(&b, off, v, width);
  return b;
}

// A damaged file, the number of records a reader must still return, the
// status it must answer (kOk: ok) and the text its status's lines must
// hold (null: no line at all).
struct DamagedFile {
  const char* name;
  Bytes bytes;
  size_t want;
  StorageCode code;
  const char* log;
};

// The common header of .tick/.sec5/.day, from its table.
struct DecodedHeader {
  std::string magic, key, tradingDay;
  int32_t recordSize = 0, recordCount = 0;
  int64_t lastWrite = 0;
  bool reservedZero = true;
};
inline DecodedHeader DecodeHeader(const Bytes& b) {
  DecodedHeader h;
  h.magic = Text(b, 0, 64);
  h.key = Text(b, 64, 81);
  h.tradingDay = Text(b, 145, 9);
  h.recordSize = I32(b, 154);
  h.recordCount = I32(b, 158);
  for (size_t i = 162; i < 178; ++i) h.reservedZero = h.reservedZero && b.at(i) == 0;
  h.lastWrite = I64(b, 178);
  return h;
}

// A KlineBar record at off, from its table.
inline KlineBar DecodeBar(const Bytes& b, size_t off) {
  KlineBar k{};
  k.timestamp = I64(b, off);
  k.open = F64(b, off + 8);
  k.high = F64(b, off + 16);
  k.low = F64(b, off + 24);
  k.close = F64(b, off + 32);
  k.volume = I64(b, off + 40);
  k.turnover = F64(b, off + 48);
  k.openInterestDelta = I32(b, off + 56);
  k.tickCount = I32(b, off + 60);
  return k;
}

inline KlineBar Bar(int64_t t, double close = 10, int64_t volume = 1) {
  KlineBar b{};
  b.timestamp = t;
  b.open = b.high = b.low = b.close = close;
  b.volume = volume;
  b.turnover = close * static_cast<double>(volume);
  b.tickCount = 1;
  return b;
}

inline TickRecord Tick(int64_t t, uint16_t ms = 0, double price = 10) {
  TickRecord r{};
  r.timestamp = t;
  r.millisec = ms;
  r.lastPrice = price;
  r.volume = t;
  return r;
}

inline bool SameBar(const KlineBar& a, const KlineBar& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Instruments of the tests are SHFE's.
inline bool ShfeLookup(void*, const char* id, char* out, size_t n) {
  if (!id || std::strncmp(id, "rb", 2) != 0) return false;
  std::strncpy(out, "SHFE", n);
  return true;
}
inline constexpr InstrumentExchangeLookup kShfeLookup{&ShfeLookup, nullptr};

// A data directory and a log recorder for each test.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    testing::SetInstalledDataDirectory(dir_.path() + "/data");
    SetInstrumentExchangeLookup(&kShfeLookup);
  }
  void TearDown() override { SetInstrumentExchangeLookup(nullptr); }

  // Log lines decoded to UTF-8.
  std::vector<std::string> Logs() {
    std::vector<std::string> out;
    for (const std::string& l : host_.Logs()) out.push_back(AnsiToUtf8(l));
    return out;
  }
  bool Logged(const std::string& utf8) {
    for (const std::string& l : Logs())
      if (l.find(utf8) != std::string::npos) return true;
    return false;
  }
  // The lines of the last read's status (its line, then its notes), UTF-8.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    if (!last_.line().empty()) out.push_back(AnsiToUtf8(last_.line()));
    for (const std::string& n : last_.notes()) out.push_back(AnsiToUtf8(n));
    return out;
  }
  // The last read's status has a line holding utf8.
  bool Said(const std::string& utf8) const {
    for (const std::string& l : Lines())
      if (l.find(utf8) != std::string::npos) return true;
    return false;
  }
  // Writes each damaged file to path and checks what read() returns, the
  // status it left in last_ (its code and, when not ok, the file's path)
  // and that the reader itself logged nothing.
  template <typename Read>
  void CheckDamaged(const std::string& path, const std::vector<DamagedFile>& cases, Read read) {
    for (const DamagedFile& c : cases) {
      WriteAll(path, c.bytes);
      host_.Clear();
      EXPECT_EQ(read(), c.want) << c.name;
      EXPECT_EQ(last_.code(), c.code) << c.name << ": " << last_.ToString();
      if (!last_.ok()) {
        EXPECT_EQ(last_.path(), path) << c.name;
      }
      if (c.log) {
        EXPECT_TRUE(Said(c.log)) << c.name;
      } else {
        EXPECT_TRUE(Lines().empty()) << c.name;
      }
      EXPECT_TRUE(Logs().empty()) << c.name;
    }
  }
  std::string Data(const std::string& rel) const { return dir_.path() + "/data/" + rel; }

  TempDir dir_;
  RecordingHost host_;
  StorageStatus last_;  // of the last read through a test's helper
};

}  // namespace ostrevin::testing
