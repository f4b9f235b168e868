// A small CSV reader for the simulated front's data files: the first row
// names the columns; fields may be quoted ("" inside quotes is a quote).
// Bytes pass through unchanged (the files are GBK).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ctp/standin/fields.h"

namespace ostrevin::simfront {

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // each as wide as the header
};

// False with a reason when the file cannot be read or a row has more
// fields than the header (short rows are padded with empty fields).
bool ReadCsv(const std::string& path, CsvTable* out, std::string* error);
bool ParseCsv(std::string_view text, CsvTable* out, std::string* error);

// Column index or -1.
int CsvColumn(const CsvTable& t, std::string_view name);

// Fills one record of table `fields` per row by column name; the record is
// zeroed first. Columns that name no field must be listed in `extra`.
bool CsvToRecords(const CsvTable& t, const ctp_fields::Table& fields, const std::vector<std::string>& extra,
                  std::vector<char>* records, std::string* error);

template <class T>
bool CsvToRecords(const CsvTable& t, const std::vector<std::string>& extra, std::vector<T>* out,
                  std::string* error) {
  std::vector<char> raw;
  if (!CsvToRecords(t, ctp_fields::TableOf<T>(), extra, &raw, error)) return false;
  out->resize(raw.size() / sizeof(T));
  if (!raw.empty()) std::memcpy(static_cast<void*>(out->data()), raw.data(), raw.size());
  return true;
}

}  // namespace ostrevin::simfront
