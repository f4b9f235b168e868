/*
 * Handles comma lists of codes typed or picked on the pages, and runs engine queries over lists
 * too long for one filter. SplitCodes is the common base: appending, removing and batching all
 * work on its whole, distinct codes. For a query, ByCodes cuts the list with CodeBatches, asks
 * once per batch and joins the answers, which the two public query functions then sort and free of
 * duplicates.
 */
#include "Velquist/pages/code_lists.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "Velquist/app/gbk_text.h"
#include "Velquist/engine_link/ostrevin_bridge.h"

namespace velquist {

QStringList SplitCodes(const QString& list) {
  QString normal = list;
  // U+FF0C is the full-width comma; once replaced, a single split handles both kinds.
  normal.replace(QChar(0xFF0C), QLatin1Char(','));
  QStringList out;
  for (const QString& c : normal.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!out.contains(c)) out << c;
  return out;
}

// Fills each batch greedily in input order. With maxBytes 12, "a2601" (5 bytes) and "ta2601" (6)
// share a batch, since 5 + 1 + 6 = 12; with 11 they need two.
QStringList CodeBatches(const QStringList& codes, int maxBytes) {
  QStringList batches;
  QString current;
  size_t bytes = 0;
  for (const QString& c : codes) {
    // Size is counted in GBK bytes, not QString characters, because the limit applies to the
    // encoded filter.
    const size_t n = ToGbk(c).size();
    if (n > static_cast<size_t>(maxBytes)) continue;
    const size_t joined = current.isEmpty() ? n : bytes + 1 + n;
    if (!current.isEmpty() && joined > static_cast<size_t>(maxBytes)) {
      batches << current;
      current.clear();
      bytes = 0;
    }
    if (current.isEmpty()) {
      current = c;
      bytes = n;
    } else {
      current += QLatin1Char(',') + c;
      bytes += 1 + n;
    }
  }
  if (!current.isEmpty()) batches << current;
  return batches;
}

// The text already in box is kept as typed. Adding "ta2601,a2601" to "a2601" gives "a2601,ta2601".
QString AppendCodes(const QString& box, const QString& picked) {
  const QStringList held = SplitCodes(box);
  QString out = box;
  for (const QString& c : SplitCodes(picked)) {
    if (held.contains(c)) continue;
    if (!out.isEmpty() && !out.endsWith(QLatin1Char(',')) && !out.endsWith(QChar(0xFF0C)))
      out += QLatin1Char(',');
    out += c;
  }
  return out;
}

// The result is rebuilt from the split codes, so duplicates, empty entries and full-width commas
// disappear even when no code is removed.
QString RemoveCodes(const QString& box, const QStringList& codes) {
  QStringList kept;
  for (const QString& c : SplitCodes(box))
    if (!codes.contains(c)) kept << c;
  return kept.join(QLatin1Char(','));
}

namespace {

template <typename R, typename Query>
int ByCodes(const QString& filter, int maxBytes, std::vector<R>& out, Query query) {
  // An empty filter means everything and must be caught here, because below it a list without
  // codes selects nothing.
  if (filter.isEmpty()) return query(QString(), out);
  const QStringList batches = CodeBatches(SplitCodes(filter), maxBytes);
  // A single batch passes the query's own result through, negative values included. With no
  // batches the loop is skipped and 0 is returned.
  if (batches.size() == 1) return query(batches.front(), out);
  std::vector<R> all;
  for (const QString& b : batches) {
    std::vector<R> part;
    // A batch that returns 0 or less adds nothing, while rows from the other batches are still
    // kept.
    if (query(b, part) > 0) all.insert(all.end(), part.begin(), part.end());
  }
  if (all.empty()) return 0;
  out.swap(all);
  return static_cast<int>(out.size());
}

// Joined batches come back in code order, each row once.
template <typename R>
void SortUnique(std::vector<R>& rows, const char* (*id)(const R&)) {
  // std::unique drops only adjacent equals, so the sort has to come first. Being stable, it leaves
  // the row from the earliest batch as the one kept.
  std::stable_sort(rows.begin(), rows.end(),
                   [id](const R& a, const R& b) { return std::strcmp(id(a), id(b)) < 0; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [id](const R& a, const R& b) { return std::strcmp(id(a), id(b)) == 0; }),
             rows.end());
}

const char* InstrumentId(const InstrumentRecord& r) { return r.InstrumentID; }
const char* ProductId(const ProductRecord& r) { return r.ProductID; }

}  // namespace

int QueryInstrumentsByCodes(OstrevinBridge& bridge, const QString& instruments, bool includeOptions,
                            std::vector<InstrumentRecord>& out) {
  // Must use the same byte limit as the ByCodes call. A single answer keeps the order in which the
  // engine returned it.
  const bool several = CodeBatches(SplitCodes(instruments), kInstrumentFilterBytes).size() > 1;
  std::vector<InstrumentRecord> rows;
  int n = ByCodes<InstrumentRecord>(
      instruments, kInstrumentFilterBytes, rows,
      [&](const QString& f, std::vector<InstrumentRecord>& o) {
        return bridge.QueryInstrumentTable(f, QString(), QString(), includeOptions, o);
      });
  // Results gather in the local rows, so out is still untouched when this returns.
  if (n <= 0) return n;
  if (several) SortUnique<InstrumentRecord>(rows, InstrumentId);
  out.swap(rows);
  return static_cast<int>(out.size());
}

int QueryProductsByCodes(OstrevinBridge& bridge, const QString& products, bool includeOptions,
                         std::vector<ProductRecord>& out) {
  const bool several = CodeBatches(SplitCodes(products), kProductFilterBytes).size() > 1;
  std::vector<ProductRecord> rows;
  int n = ByCodes<ProductRecord>(
      products, kProductFilterBytes, rows,
      [&](const QString& f, std::vector<ProductRecord>& o) {
        return bridge.QueryProductTable(QString(), f, includeOptions, o);
      });
  if (n <= 0) return n;
  if (several) SortUnique<ProductRecord>(rows, ProductId);
  out.swap(rows);
  // Counted after duplicates are removed, so it can be smaller than n.
  return static_cast<int>(out.size());
}

}  // namespace velquist
