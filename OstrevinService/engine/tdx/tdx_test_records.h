// Hand-made TDX records for the tests and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ostrevin::testing {

struct TdxRecordValues {
  float open = 10, high = 12, low = 9, close = 11;
  int32_t volume = 100;
};

inline void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutF32(unsigned char* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(p, bits);
}

inline void PutValues(unsigned char* r, const TdxRecordValues& v) {
  PutF32(r + 4, v.open);
  PutF32(r + 8, v.high);
  PutF32(r + 12, v.low);
  PutF32(r + 16, v.close);
  PutU32(r + 20, 555);  // open interest / amount, not read
  PutU32(r + 24, static_cast<uint32_t>(v.volume));
  PutF32(r + 28, 10.5f);  // settlement, not read
}

// A day record: date as the number YYYYMMDD.
inline void AppendDayRecord(std::vector<unsigned char>* out, int32_t yyyymmdd, const TdxRecordValues& v = {}) {
  size_t at = out->size();
  out->resize(at + 32);
  unsigned char* r = out->data() + at;
  PutU32(r, static_cast<uint32_t>(yyyymmdd));
  PutValues(r, v);
}

// A minute record; the date code is built from year, month and day.
inline void AppendMinuteRecord(std::vector<unsigned char>* out, int year, int month, int day, int hour, int minute,
                               const TdxRecordValues& v = {}) {
  size_t at = out->size();
  out->resize(at + 32);
  unsigned char* r = out->data() + at;
  PutU16(r, static_cast<uint16_t>((year - 2004) * 2048 + month * 100 + day));
  PutU16(r + 2, static_cast<uint16_t>(hour * 60 + minute));
  PutValues(r, v);
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ostrevin::testing
