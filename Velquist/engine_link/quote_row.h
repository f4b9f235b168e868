// The row of one subscribed instrument in the subscribed-quotes list
// (list 103): 13 cells and the key "@_" + InstrumentID. Every price has the
// last price's decimals; colours compare with the previous settlement, and
// the two change cells are absolute values whose sign is the colour.
#pragma once

#include <string>

#include "ostrevin/records.h"

namespace velquist {

std::string FormatQuoteRow(const QuoteSnapshot& q);

// The list key of an instrument's row, "@_" + code.
inline std::string QuoteRowKey(std::string_view code) {
  std::string key = "@_";
  key += code;
  return key;
}

}  // namespace velquist
