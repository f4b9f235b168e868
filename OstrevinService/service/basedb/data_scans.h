// Listings of the data folders by name only (no file is opened): the days
// on which an instrument has a tick or 5-second file, all day folders, the
// instruments of one day, the instruments with minute or day bar files.
//
// Each sets *out to null first and returns the entry count; with entries it
// allocates one array (released by the caller with delete[]) and stores it
// in *out. Nothing to list, a refused argument or a missing folder: 0.
//
// Day list: n entries of 9 bytes, "YYYYMMDD," each, no terminator.
// Key list: n StateKeys each followed by ",", then one zero byte.
// Entries are sorted bytewise (directory order is arbitrary on Linux);
// names holding '"', '\\' or a control byte are skipped. Nothing is logged.
// The folders are those under dataDir, the engine's data directory (the
// current folder when empty).
#pragma once

#include <cstdint>
#include <string>

namespace ostrevin {

// Days (8-character folder names) under QuoteData / Sec5KData whose folder
// holds the instrument's file. instrument is an InstrumentID (its key made
// with MakeStateKey) or a StateKey (contains '#'); one holding '/', '\\' or
// ':' is refused.
int32_t ListTickDays(const std::string& dataDir, const char* instrument, char** out);
int32_t ListSec5Days(const std::string& dataDir, const char* instrument, char** out);
// Folders of exactly 8 digits under QuoteData (tick) or Sec5KData.
int32_t ListDataDays(const std::string& dataDir, bool tick, char** out);
// Keys of the ".tick" (or ".sec5") files of one day (8 digits, else 0).
int32_t ListDayInstruments(const std::string& dataDir, bool tick, const char* tradingDay, char** out);
// Keys of the files under Min1KData, Min5KData or DayKData; kind is exactly
// "min1", "min5" or "day".
int32_t ListKlineInstruments(const std::string& dataDir, const char* kind, char** out);

}  // namespace ostrevin
