// The trading day of one engine, eight ASCII digits or empty. Owned by the
// engine's state and handed to what reads or moves it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ostrevin {

// Lock-free: the eight digits packed into one atomic word, zero for no day,
// so the consumer, the sessions and the log read it without a lock.
class TradingDay {
 public:
  TradingDay() = default;
  TradingDay(const TradingDay&) = delete;
  TradingDay& operator=(const TradingDay&) = delete;

  // The day, or empty before one is known.
  std::string Text() const;
  // The same into out: eight digits and a terminator, or "".
  void Copy(char out[9]) const;
  // Makes day current; refuses anything but eight digits.
  bool Set(const char* day);
  // Makes day current only when it is later than the current one (or none
  // is known); refuses anything but eight digits. True when it moved.
  bool Advance(const char* day);

 private:
  std::atomic<uint64_t> packed_{0};
};

}  // namespace ostrevin
