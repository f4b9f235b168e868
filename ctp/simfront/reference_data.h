// The simulated front's reference data: exchanges, products and
// instruments as the trader front answers them, plus each instrument's
// reference price for the random walk (column RefPrice).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ctp/ctp_api.h"

namespace ostrevin::simfront {

struct ReferenceData {
  std::vector<CThostFtdcExchangeField> exchanges;
  std::vector<CThostFtdcProductField> products;
  std::vector<CThostFtdcInstrumentField> instruments;
  std::vector<double> ref_prices;                    // per instrument
  std::unordered_map<std::string, size_t> by_code;  // InstrumentID -> index
};

// Loads exchanges.csv, products.csv and instruments.csv from folder. False
// with a reason on any unreadable or malformed file.
bool LoadReferenceData(const std::string& folder, ReferenceData* out, std::string* error);

}  // namespace ostrevin::simfront
