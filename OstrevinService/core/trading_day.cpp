#include "OstrevinService/core/trading_day.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace ostrevin {

namespace {

// Eight ASCII digits packed into one atomic word; zero is no day.
std::atomic<uint64_t> g_tradingDay{0};

uint64_t PackDay(const char* day) {
  uint64_t v = 0;
  std::memcpy(&v, day, 8);
  return v;
}

}  // namespace

std::string CurrentTradingDay() {
  char out[9];
  CurrentTradingDay(out);
  return out;
}

void CurrentTradingDay(char out[9]) {
  uint64_t v = g_tradingDay.load();
  std::memcpy(out, &v, 8);
  out[v ? 8 : 0] = '\0';
}

bool SetCurrentTradingDay(const char* day) {
  if (!IsEightDigits(day)) return false;
  g_tradingDay.store(PackDay(day));
  return true;
}

bool AdvanceCurrentTradingDay(const char* day) {
  if (!IsEightDigits(day)) return false;
  uint64_t want = PackDay(day);
  uint64_t cur = g_tradingDay.load();
  for (;;) {
    char curText[9];
    std::memcpy(curText, &cur, 8);
    curText[8] = '\0';
    if (cur != 0 && std::memcmp(day, curText, 8) <= 0) return false;
    if (g_tradingDay.compare_exchange_weak(cur, want)) return true;
  }
}

}  // namespace ostrevin
