/*
 * Turns CSV text into fixed-layout records in two stages. ReadCsv loads the bytes and hands them
 * to ParseCsv, which splits them into a header and rows of equal width; CsvToRecords then matches
 * header names to a field table and writes each cell into a zeroed record. A failure returns false
 * and may leave the output partly filled, so callers must not use it then.
 */
#include "ctp/simfront/csv.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrevin::simfront {

bool ParseCsv(std::string_view text, CsvTable* out, std::string* error) {
  out->header.clear();
  out->rows.clear();
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  size_t line = 1;
  auto end_row = [&]() -> bool {
    row.push_back(std::move(field));
    field.clear();
    if (out->header.empty()) {
      out->header = std::move(row);
    } else {
      // An empty line still yields one empty field, which is how it is recognised; in a one-column
      // table an empty value is therefore skipped too.
      if (row.size() == 1 && row[0].empty()) {  // blank line
        row.clear();
        return true;
      }
      if (row.size() > out->header.size()) {
        if (error) *error = "line " + std::to_string(line) + ": more fields than the header";
        return false;
      }
      row.resize(out->header.size());
      out->rows.push_back(std::move(row));
    }
    row.clear();
    return true;
  };
  // Scanning byte by byte works for GBK because the second byte of a character is at least 0x40,
  // above the quote, comma and line-end bytes.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    any = true;
    if (quoted) {
      if (c == '"') {
        // Inside quotes, "" adds one quote and skips its partner, so "a""b" becomes a"b; a lone
        // quote ends the quoted part.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      if (!end_row()) return false;
      ++line;
      any = false;
    } else if (c != '\r') {
      field.push_back(c);
    }
  }
  // Takes in a last line that has no newline; after a final newline any is false, so no extra row
  // appears.
  if (any && !end_row()) return false;
  if (out->header.empty()) {
    if (error) *error = "empty file";
    return false;
  }
  return true;
}

bool ReadCsv(const std::string& path, CsvTable* out, std::string* error) {
  // Binary mode keeps the bytes as stored; text mode on Windows would translate line ends.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  if (!ParseCsv(ss.str(), out, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

// With duplicate names the first column wins.
int CsvColumn(const CsvTable& t, std::string_view name) {
  for (size_t i = 0; i < t.header.size(); ++i)
    if (t.header[i] == name) return static_cast<int>(i);
  return -1;
}

bool CsvToRecords(const CsvTable& t, const ctp_fields::Table& fields, const std::vector<std::string>& extra,
                  std::vector<char>* records, std::string* error) {
  // Names are resolved once per column; a null entry marks a column listed in extra that has no
  // field and is not stored.
  std::vector<const ctp_fields::Field*> map(t.header.size(), nullptr);
  for (size_t i = 0; i < t.header.size(); ++i) {
    map[i] = ctp_fields::Find(fields, t.header[i]);
    bool known = map[i] != nullptr;
    for (const auto& e : extra) known = known || e == t.header[i];
    if (!known) {
      if (error) *error = "unknown column " + t.header[i];
      return false;
    }
  }
  records->assign(t.rows.size() * fields.record_size, '\0');
  for (size_t r = 0; r < t.rows.size(); ++r) {
    char* rec = records->data() + r * fields.record_size;
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] && !ctp_fields::SetField(*map[i], rec, t.rows[r][i])) {
        // Row 1 is the header, so the first data row, r = 0, is reported as row 2.
        if (error) *error = "row " + std::to_string(r + 2) + ": bad " + t.header[i] + " '" + t.rows[r][i] + "'";
        return false;
      }
    }
  }
  return true;
}

}  // namespace ostrevin::simfront
