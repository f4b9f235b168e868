/*
 * Builds marker lists and reads result columns so that a missing column behaves like NULL.
 */
#include "OstrevinService/service/basedb/sql.h"

#include <sqlite3.h>

namespace ostrevin {

// For n = 3 this appends "(?,?,?)"; the caller then binds three values in that order.
SqlBuilder& SqlBuilder::AppendInList(size_t n) {
  text_ += '(';
  for (size_t i = 0; i < n; ++i) {
    if (i) text_ += ',';
    text_ += '?';
  }
  text_ += ')';
  return *this;
}

int SqlRow::ColumnCount() const { return sqlite3_column_count(stmt_); }

int SqlRow::ColumnIndex(std::string_view name) const {
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(stmt_, i);
    if (c && name == c) return i;
  }
  return -1;
}

// Treating an index out of range as NULL lets callers pass the -1 of ColumnIndex straight to the
// accessors.
bool SqlRow::IsNull(int col) const {
  if (col < 0 || col >= sqlite3_column_count(stmt_)) return true;
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int64_t SqlRow::Int(int col) const {
  if (IsNull(col)) return 0;
  return sqlite3_column_int64(stmt_, col);
}

double SqlRow::Double(int col) const {
  if (IsNull(col)) return 0;
  return sqlite3_column_double(stmt_, col);
}

std::string_view SqlRow::Text(int col) const {
  if (IsNull(col)) return {};
  // The text is fetched before its length because this call may convert the value and so change
  // the byte count.
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  if (!t) return {};
  return std::string_view(reinterpret_cast<const char*>(t),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

}  // namespace ostrevin
