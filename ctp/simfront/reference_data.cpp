/*
 * Reads three CSV files into one ReferenceData, stopping at the first that fails, then derives a
 * price list and a code index that both follow the order of the instrument rows.
 */
#include "ctp/simfront/reference_data.h"

#include <charconv>

#include "ctp/simfront/csv.h"

namespace ostrevin::simfront {

bool LoadReferenceData(const std::string& folder, ReferenceData* out, std::string* error) {
  CsvTable t;
  if (!ReadCsv(folder + "/exchanges.csv", &t, error) || !CsvToRecords(t, {}, &out->exchanges, error)) return false;
  if (!ReadCsv(folder + "/products.csv", &t, error) || !CsvToRecords(t, {}, &out->products, error)) return false;
  if (!ReadCsv(folder + "/instruments.csv", &t, error) || !CsvToRecords(t, {"RefPrice"}, &out->instruments, error))
    return false;
  int col = CsvColumn(t, "RefPrice");
  out->ref_prices.assign(out->instruments.size(), 0.0);
  out->by_code.clear();
  for (size_t i = 0; i < out->instruments.size(); ++i) {
    if (col >= 0) {
      const std::string& v = t.rows[i][static_cast<size_t>(col)];
      // A cell that does not start with a number leaves the 0.0 assigned above.
      std::from_chars(v.data(), v.data() + v.size(), out->ref_prices[i]);
    }
    // emplace keeps the first index when an InstrumentID repeats.
    out->by_code.emplace(out->instruments[i].InstrumentID, i);
  }
  return true;
}

}  // namespace ostrevin::simfront
