// Statement texts, bound values and result rows of the base database.
//
// A statement text is made of constants only: string literals (SqlText has a
// consteval constructor, so a runtime string does not compile) and parameter
// markers added by SqlBuilder. Every value from outside travels as a bound
// SqlValue, so no input can change what a statement does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace ostrevin {

// A constant statement text.
class SqlText {
 public:
  consteval SqlText(const char* literal) : text_(literal) {}  // NOLINT: implicit on purpose
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

// A statement assembled from constant pieces and "?" markers, for IN lists
// of a length known only at run time.
class SqlBuilder {
 public:
  SqlBuilder() = default;
  SqlBuilder(SqlText start) : text_(start.c_str()) {}  // NOLINT
  SqlBuilder& Append(SqlText piece) { text_ += piece.c_str(); return *this; }
  // "(?,?,...,?)" with n markers (n >= 1).
  SqlBuilder& AppendInList(size_t n);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// One value bound to a statement parameter. Text values are not copied: the
// bytes must outlive the statement run.
struct SqlValue {
  enum class Kind : uint8_t { kNull, kInt, kDouble, kText };
  Kind kind = Kind::kNull;
  int64_t i = 0;
  double d = 0;
  std::string_view text;

  static SqlValue Null() { return {}; }
  static SqlValue Int(int64_t v) { SqlValue s; s.kind = Kind::kInt; s.i = v; return s; }
  static SqlValue Double(double v) { SqlValue s; s.kind = Kind::kDouble; s.d = v; return s; }
  static SqlValue Text(std::string_view v) { SqlValue s; s.kind = Kind::kText; s.text = v; return s; }
};

// One result row; valid only inside the row callback. Numbers are read with
// SQLite's own integer and double accessors (never through the C locale).
class SqlRow {
 public:
  explicit SqlRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int ColumnCount() const;
  // Column number of a result column name (exact), or -1.
  int ColumnIndex(std::string_view name) const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;     // 0 for NULL or a missing column
  double Double(int col) const;   // 0 for NULL or a missing column
  std::string_view Text(int col) const;  // empty for NULL or a missing column

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace ostrevin
