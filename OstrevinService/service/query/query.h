// The query layer: filling a QueryRequest from texts, running it against its
// source, and turning the result into JSON. Nothing here needs the engine
// object (the state a query keeps is passed in), and every function may run
// on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OstrevinService/engine/storage/damaged_files.h"
#include "ostrevin/query_records.h"

namespace ostrevin {

struct QuerySources;

// One row of the query type table.
struct QueryTypeEntry {
  const char* name;
  int32_t code;
};

// The named query types in code order (24 rows). Names as the in-process
// query spells them; code 22 is "APIMarketCache".
extern const QueryTypeEntry kQueryTypeNames[];
extern const size_t kQueryTypeNameCount;

// Code of a type name, compared ignoring the case of ASCII letters after
// cutting the name to 63 bytes; 0 when unknown. Null counts as empty.
int32_t QueryTypeFromName(const char* name);
// Name of a code from the table, or null for a code without one.
const char* QueryTypeName(int32_t code);

// Fills *request (every byte is set): RequestTime, Sequence 0; QueryType
// from typeName; instruments to InstrumentID (767 bytes at most), products to
// Product (255), exchangeOrDay to both Exchange (63) and TradingDay (8);
// count as given; allClasses as 1 or 0. Null texts count as empty.
void MakeQueryRequest(QueryRequest* request, const char* typeName, const char* instruments,
                      const char* products, const char* exchangeOrDay, int32_t count,
                      bool allClasses);

// A trading-day entry of the day-list results: "YYYYMMDD," (no terminator).
constexpr size_t kTradingDayEntrySize = 9;

// Runs one request against the source of its type. bytes is emptied and then
// holds exactly the result's bytes; *recordCount is set to the number of
// records (or list entries), 0 when there is nothing. Returns the byte count,
// 0 for nothing (null request, unknown type, no data, failed source). A
// data file's failure is logged here (read_report.h), a damaged file once
// per damaged: the caller owns it, one for every query of the engine.
// Exhausted memory may escape as std::bad_alloc (bytes unspecified then);
// callers catch it.
int32_t ExecuteQuery(const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount,
                     QuerySources& sources, DamagedFiles& damaged);

// Start time of a request: the digits after "TS:" (upper case) in Exchange,
// leading blanks skipped, as unsigned seconds; 0 when Exchange has no such
// form, a sign or no digit follows, or the number overflows 64 bits.
uint64_t QueryStartTime(const QueryRequest& request);

// The JSON text of one result (type code, the bytes ExecuteQuery delivered
// and its record count). Never reads past size, whatever count says. With
// utf8, every text (names, ids and list payloads) is converted from GBK, so
// the text is UTF-8 throughout; without, it is GBK. Non-finite doubles are
// written 0.00. Codes without a JSON form give "[nojsondatas]". May throw
// std::bad_alloc.
std::string BuildQueryJson(int32_t type, const char* records, size_t size, int32_t count,
                           bool utf8);
inline std::string BuildQueryJson(int32_t type, const std::vector<char>& records, int32_t count,
                                  bool utf8) {
  return BuildQueryJson(type, records.data(), records.size(), count, utf8);
}
// The same into *out (replacing its contents, reusing its capacity); *out
// is unspecified when it throws.
void BuildQueryJson(std::string* out, int32_t type, const char* records, size_t size,
                    int32_t count, bool utf8);

// JSON string escaping of bytes (no quotes added): \n \r \" \\ and \u00XX for
// other bytes below 32. With gbk, a trail byte (0x40-0xFE but 0x7F) after a
// GBK lead byte (0x81-0xFE) is copied unchanged, so a trail byte 0x5C is not
// taken for a backslash; a lead byte without a trail byte, at the end or
// before a byte that is escaped, becomes '?'.
std::string JsonEscape(std::string_view text, bool gbk = true);
void AppendJsonEscaped(std::string& out, std::string_view text, bool gbk = true);
// The same into p, which has room for kMaxEscapedPerByte * text.size()
// bytes; returns the end of what was written.
constexpr size_t kMaxEscapedPerByte = 6;  // \u00XX
char* WriteJsonEscaped(char* p, std::string_view text, bool gbk);

// Makes the calling thread's query result buffer hold exactly the given
// bytes and sets *out to its first byte (null for length 0). The buffer lives
// until the thread ends; its contents until the thread's next Query.
void StoreQueryResult(char** out, const void* data, size_t length);

}  // namespace ostrevin
