/*
 * Keeps the day's eight characters, byte for byte, in one atomic word, so a reader never sees a
 * mix of two days.
 */
#include "OstrevinService/core/trading_day.h"

#include <cstring>

#include "common/text.h"

namespace ostrevin {

namespace {

uint64_t PackDay(const char* day) {
  uint64_t v = 0;
  std::memcpy(&v, day, 8);
  return v;
}

}  // namespace

std::string TradingDay::Text() const {
  char out[9];
  Copy(out);
  return out;
}

void TradingDay::Copy(char out[9]) const {
  uint64_t v = packed_.load();
  std::memcpy(out, &v, 8);
  out[v ? 8 : 0] = '\0';
}

bool TradingDay::Set(const char* day) {
  if (!IsEightDigits(day)) return false;
  packed_.store(PackDay(day));
  return true;
}

bool TradingDay::Advance(const char* day) {
  if (!IsEightDigits(day)) return false;
  uint64_t want = PackDay(day);
  uint64_t cur = packed_.load();
  for (;;) {
    char curText[9];
    std::memcpy(curText, &cur, 8);
    curText[8] = '\0';
    // Compared as text, since the packed word's numeric order depends on byte order.
    if (cur != 0 && std::memcmp(day, curText, 8) <= 0) return false;
    // A failed exchange reloads cur, so the date is checked again.
    if (packed_.compare_exchange_weak(cur, want)) return true;
  }
}

}  // namespace ostrevin
