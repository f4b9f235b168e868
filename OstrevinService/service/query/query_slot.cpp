// The Query operation of the engine object and the per-thread result buffer
// it hands out.
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/slots.h"
#include "common/codepage.h"
#include "query.h"

namespace ostrevin {

namespace {

// Both replies are kept as UTF-8 here; StoreFixedJson converts them to GBK before they reach the
// caller.
constexpr const char kUnknownTypeJson[] = "{\"code\":-1,\"msg\":\"查询数据类型参数非法\",\"data\":[]}";
constexpr const char kNoDataJson[] = "{\"code\":0,\"msg\":\"未查询到任何数据\",\"data\":[]}";

// Stores a fixed GBK text with its terminator; returns its length.
int32_t StoreJsonText(char** out, const std::string& text) {
  // The stored size counts the terminator and the returned length does not: a text of 10 bytes
  // stores 11 and returns 10.
  StoreQueryResult(out, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size());
}

int32_t StoreFixedJson(char** out, const char* utf8) {
  const char* gbk = GbkLiteral(utf8);
  StoreQueryResult(out, gbk, std::strlen(gbk) + 1);
  return static_cast<int32_t>(std::strlen(gbk));
}

// Returns the text length with json set and the record count without it. Each successful result
// replaces this thread's previous one, so a pointer handed out earlier must not be used after the
// next query.
int32_t RunQuery(QuerySources& sources, DamagedFiles& damaged, char** out, const char* type, const char* instruments, const char* products,
                 const char* exchangeOrDay, int count, bool allClasses, bool json) {
  QueryRequest request;
  MakeQueryRequest(&request, type, instruments, products, exchangeOrDay, count, allClasses);
  if (request.QueryType == kQueryUnknown) return json ? StoreFixedJson(out, kUnknownTypeJson) : -1;

  std::vector<char> bytes;
  int32_t records = 0;
  int32_t size = ExecuteQuery(&request, bytes, &records, sources, damaged);
  // Without json, no data is 0 and *out stays null, as Query left it; with json the caller still
  // gets a text to parse.
  if (size <= 0 || records <= 0 || bytes.empty()) return json ? StoreFixedJson(out, kNoDataJson) : 0;

  if (json) {
    std::string text = BuildQueryJson(request.QueryType, bytes, records, false);
    // The result is an int; a text beyond it cannot be reported.
    if (text.size() >= static_cast<size_t>(INT32_MAX)) throw std::bad_alloc();
    return StoreJsonText(out, text);
  }
  StoreQueryResult(out, bytes.data(), bytes.size());
  return records;
}

}  // namespace

namespace slot {

// Turns every exception into -1 with *out null, so none leaves the operation and no half-made
// result is handed out.
int Query(QuerySources& sources, DamagedFiles& damaged, char** out, const char* type, const char* instruments, const char* products,
          const char* exchangeOrDay, int count, bool allClasses, bool json) {
  if (!out) return -1;
  *out = nullptr;
  try {
    return RunQuery(sources, damaged, out, type, instruments, products, exchangeOrDay, count, allClasses, json);
  } catch (const std::bad_alloc&) {
    *out = nullptr;
    WriteLogf("QVAPI错误：查询数据时内存不足!");
  } catch (const std::exception& e) {
    *out = nullptr;
    WriteLogf("QVAPI错误：查询数据异常:%s", e.what());
  } catch (...) {
    *out = nullptr;
    WriteLogf("QVAPI错误：查询数据异常!");
  }
  return -1;
}

}  // namespace slot
}  // namespace ostrevin
