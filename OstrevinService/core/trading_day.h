// The library-wide trading day, eight ASCII digits or empty.
#pragma once

#include <string>

namespace ostrevin {

// Set refuses anything but eight digits; Advance moves it only forward.
std::string CurrentTradingDay();
void CurrentTradingDay(char out[9]);
bool SetCurrentTradingDay(const char* day);
bool AdvanceCurrentTradingDay(const char* day);

}  // namespace ostrevin
