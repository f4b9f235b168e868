// Field tables of the CTP records the stand-in handles: name, place, width
// and kind of every member, for terminating received texts and for reading
// records from CSV files by column name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ctp/ctp_api.h"

namespace ctp_fields {

enum class Kind : uint8_t { kText, kChar, kInt, kDouble };

struct Field {
  const char* name;
  uint16_t offset;
  uint16_t size;
  Kind kind;
};

struct Table {
  const Field* fields;
  size_t count;
  size_t record_size;
  std::vector<uint16_t> text_ends;  // offset of the last byte of every text field
};

template <class T>
const Table& TableOf();

// Last byte of every text field set to zero.
void TerminateTexts(const Table& t, void* record);

const Field* Find(const Table& t, std::string_view name);

// Parses value (decimal numbers without locale; a text is cut to the field
// width minus one; a char field takes the first byte, empty gives 0) into
// the field. False for a malformed number.
bool SetField(const Field& f, void* record, std::string_view value);

}  // namespace ctp_fields
