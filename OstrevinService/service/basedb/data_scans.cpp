// Listings of the data folders. Only names are looked at; the results are
// sorted because peers have always received sorted lists, and names that
// would break a JSON text or a comma list are left out.
#include "OstrevinService/service/basedb/data_scans.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OstrevinService/engine/core/market_rules.h"
#include "common/text.h"

namespace ostrevin {
namespace {

namespace fs = std::filesystem;

// Refuses control characters, quotes, backslashes, commas and the empty name. The unsigned cast
// keeps bytes from 128 up, as in Chinese names, from turning negative and failing the test for
// less than 32.
bool ListableName(std::string_view name) {
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || ch == '"' || ch == '\\' || ch == ',') return false;
  }
  return !name.empty();
}

// Also true for an empty text, so callers check the length themselves.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty root means the current working directory.
fs::path KindFolder(const std::string& root, const char* folder) {
  return fs::path(root.empty() ? std::string(".") : root) / folder;
}

// Names of the entries of dir that pass keep(entry), sorted bytewise.
template <typename Keep>
std::vector<std::string> Scan(const fs::path& dir, Keep&& keep) {
  std::vector<std::string> names;
  // With an error code nothing is thrown for a missing or unreadable folder: the list is just
  // empty. An error midway ends the loop, and the names found so far are returned.
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name == "." || name == ".." || !ListableName(name)) continue;
    // Filled by keep, which may store something other than the file name, such as the key without
    // its extension.
    std::string kept;
    if (keep(*it, name, &kept)) names.push_back(std::move(kept));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An entry whose state cannot be read counts as no folder.
bool IsFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec);
}

// Packs each day into nine bytes, eight characters and a comma, and returns the number of days.
// Two days give "20250102,20250103,", 18 bytes with no terminating zero, so the reader of the
// array goes by the count. Each name must be eight bytes long, which both callers check.
int32_t HandDays(const std::vector<std::string>& days, char** out) {
  if (days.empty()) return 0;
  char* array = new char[days.size() * 9];
  for (size_t i = 0; i < days.size(); ++i) {
    std::memcpy(array + i * 9, days[i].data(), 8);
    array[i * 9 + 8] = ',';
  }
  *out = array;
  return static_cast<int32_t>(days.size());
}

// Packs keys of varying length, each followed by a comma, with a zero at the end; the result is
// the number of keys, not bytes. For "a" and "rb" the size is 1 + 2 + 3 = 6: "a,rb," and the zero.
int32_t HandKeys(const std::vector<std::string>& keys, char** out) {
  if (keys.empty()) return 0;
  size_t size = 1;
  for (const std::string& k : keys) size += k.size() + 1;
  char* array = new char[size];
  char* p = array;
  for (const std::string& k : keys) {
    std::memcpy(p, k.data(), k.size());
    p += k.size();
    *p++ = ',';
  }
  *p = '\0';
  *out = array;
  return static_cast<int32_t>(keys.size());
}

// Files of dir named <key><extension> exactly (case-sensitive), as keys.
std::vector<std::string> ScanKeys(const fs::path& dir, std::string_view extension) {
  return Scan(dir, [&](const fs::directory_entry& entry, const std::string& name, std::string* key) {
    // A file named only ".tick" has no key and is skipped; the length check also keeps the
    // subtraction below from wrapping around.
    if (IsFolder(entry) || name.size() <= extension.size()) return false;
    if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) return false;
    *key = name.substr(0, name.size() - extension.size());
    return true;
  });
}

// Lists the day folders that contain a file for this one instrument.
int32_t ListInstrumentDays(const std::string& dataDir, const char* folder, const char* extension, const char* instrument,
                           char** out) {
  if (!out) return 0;
  *out = nullptr;
  try {
    if (!instrument || !*instrument) return 0;
    std::string_view id(instrument);
    // The id becomes part of a file name, so separators and colons, which could lead to another
    // folder, are refused.
    if (id.find_first_of("/\\:") != std::string_view::npos || !ListableName(id)) return 0;
    // An id with '#' is used as the key as it stands; any other goes through MakeStateKey with an
    // empty exchange.
    std::string file = (id.find('#') != std::string_view::npos ? std::string(id)
                                                                : MakeStateKey("", instrument)) +
                       extension;
    fs::path base = KindFolder(dataDir, folder);
    auto days = Scan(base, [&](const fs::directory_entry& entry, const std::string& name,
                               std::string* day) {
      if (name.size() != 8 || !IsFolder(entry)) return false;
      std::error_code ec;
      if (!fs::exists(entry.path() / file, ec)) return false;
      *day = name;
      return true;
    });
    // The array is handed out as the last step, so an exception before it leaves *out null and the
    // result is 0.
    return HandDays(days, out);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int32_t ListTickDays(const std::string& dataDir, const char* instrument, char** out) {
  return ListInstrumentDays(dataDir, "QuoteData", ".tick", instrument, out);
}

int32_t ListSec5Days(const std::string& dataDir, const char* instrument, char** out) {
  return ListInstrumentDays(dataDir, "Sec5KData", ".sec5", instrument, out);
}

int32_t ListDataDays(const std::string& dataDir, bool tick, char** out) {
  if (!out) return 0;
  *out = nullptr;
  try {
    auto days = Scan(KindFolder(dataDir, tick ? "QuoteData" : "Sec5KData"),
                     [](const fs::directory_entry& entry, const std::string& name, std::string* day) {
                       // Only the folder name counts here, so a day is listed even if its folder
                       // is empty. The digit check drops other eight-character names such as
                       // "backup01".
                       if (name.size() != 8 || !AllDigits(name) || !IsFolder(entry)) return false;
                       *day = name;
                       return true;
                     });
    return HandDays(days, out);
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t ListDayInstruments(const std::string& dataDir, bool tick, const char* tradingDay, char** out) {
  if (!out) return 0;
  *out = nullptr;
  // Eight digits cannot contain a separator or dots, so the path below stays exactly one level
  // under the data folder's kind.
  if (!IsEightDigits(tradingDay)) return 0;
  try {
    fs::path dir = KindFolder(dataDir, tick ? "QuoteData" : "Sec5KData") / tradingDay;
    return HandKeys(ScanKeys(dir, tick ? ".tick" : ".sec5"), out);
  } catch (const std::exception&) {
    return 0;
  }
}

// Accepts exactly "min1", "min5" and "day"; any other kind gives 0. These files lie directly in
// one folder per kind, with no day level between.
int32_t ListKlineInstruments(const std::string& dataDir, const char* kind, char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!kind) return 0;
  const char* folder;
  const char* extension;
  if (std::strcmp(kind, "min1") == 0) {
    folder = "Min1KData";
    extension = ".min1";
  } else if (std::strcmp(kind, "min5") == 0) {
    folder = "Min5KData";
    extension = ".min5";
  } else if (std::strcmp(kind, "day") == 0) {
    folder = "DayKData";
    extension = ".day";
  } else {
    return 0;
  }
  try {
    return HandKeys(ScanKeys(KindFolder(dataDir, folder), extension), out);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace ostrevin
