// Comma lists of instrument and product codes as the pages handle them:
// whole codes (a2601 is not part of ta2601), each once, and engine queries
// that never lose a code to the engine's filter limits.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "ostrevin/reference_records.h"

namespace velquist {

class OstrevinBridge;

// The engine reads at most this many bytes of a query's instrument and
// product filters.
constexpr int kInstrumentFilterBytes = 767;
constexpr int kProductFilterBytes = 255;

// The non-empty codes of a list split at "," (and the full-width "，" users
// type), in order, each once.
QStringList SplitCodes(const QString& list);

// The codes joined into comma lists of at most maxBytes GBK bytes each,
// never cutting a code; a code longer than maxBytes on its own is dropped
// (no filter can name it).
QStringList CodeBatches(const QStringList& codes, int maxBytes);

// box with every code of picked that it does not hold yet (whole codes)
// appended, each once, after "," unless box is empty or ends with ",".
QString AppendCodes(const QString& box, const QString& picked);

// box without the given codes (whole codes); the other codes keep their order.
QString RemoveCodes(const QString& box, const QStringList& codes);

// QueryInstrumentTable / QueryProductTable over a filter of any length: an
// empty filter is one query for everything; otherwise one query per batch,
// the answers joined (by code when there is more than one batch, each row
// once). A filter without a single code selects nothing. Returns the number
// of records in out (out left as it was when 0 or less), like the views.
int QueryInstrumentsByCodes(OstrevinBridge& bridge, const QString& instruments, bool includeOptions,
                            std::vector<InstrumentRecord>& out);
int QueryProductsByCodes(OstrevinBridge& bridge, const QString& products, bool includeOptions,
                         std::vector<ProductRecord>& out);

}  // namespace velquist
