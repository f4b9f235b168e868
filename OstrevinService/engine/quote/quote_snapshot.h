// Conversion of a pushed CTP depth-market-data field into the engine's
// packed QuoteSnapshot (include/ostrevin/records.h).
#pragma once

#include "ctp/ctp_api.h"
#include "ostrevin/records.h"

namespace ostrevin {

// Fills all 470 bytes of *out from *in; a null in (or out) writes nothing.
// Texts are copied bounded (a field without terminator is cut to its size
// minus one) and zero-filled; an empty ExchangeID is resolved from the
// InstrumentID. Invalid doubles (>= DBL_MAX, <= -DBL_MAX, NaN, infinite)
// become 0.0; the open-interest doubles pass the same filter and then
// truncate toward zero to int64 (values outside the int64 range give 0).
// UpdateMillisec is clamped to 0..999. Runs on the CTP callback thread: no
// allocation except inside the exchange lookup.
void ConvertDepthMarketData(const CThostFtdcDepthMarketDataField* in, QuoteSnapshot* out);

// The validity filter of the conversion, exposed for the trader-side
// conversion and tests.
double ValidPrice(double v);

}  // namespace ostrevin
