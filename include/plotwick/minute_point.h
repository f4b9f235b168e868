// One point of the minute chart, passed in arrays of n x 20 bytes. Hosts
// fill it from the engine's TimeMinPoint (time, close); average is the
// day's average price where known, 0 otherwise (then no second line).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MinutePoint {
  int32_t time;    // seconds; the exchange wall clock counted as UTC
  double price;
  double average;  // 0: none
};
#pragma pack(pop)

static_assert(sizeof(MinutePoint) == 20);
static_assert(offsetof(MinutePoint, price) == 4);
static_assert(offsetof(MinutePoint, average) == 12);
