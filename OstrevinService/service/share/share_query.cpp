/*
 * Answers one HTTP query as a JSON body. ExecuteHttpQuery turns the text parameters into a
 * QueryRequest, runs it through RunShareQuery into buffers->raw, and lets MakeBody turn the
 * records into buffers->body. An empty result or a std::exception ends in HttpNoDataBody instead.
 * HttpBuffers carries the last records and their JSON from call to call, so a repeat of the same
 * result skips the conversion. The buffers are changed without a lock, so one set serves one call
 * at a time.
 */
#include "OstrevinService/service/share/share_query.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/query/query.h"
#include "OstrevinService/service/share/http_service.h"

namespace ostrevin {

int32_t RunShareQuery(const ShareQueryRunner& runner, const QueryRequest* request,
                      std::vector<char>& bytes, int32_t* recordCount) {
  if (runner.run) return runner.run(runner.context, request, bytes, recordCount);
  bytes.clear();
  *recordCount = 0;
  return 0;
}

namespace {

// The JSON body of buffers->raw; copied from buffers->last when that was
// made from the same records.
void MakeBody(int32_t type, int32_t records, HttpBuffers* buffers) {
  HttpBuffers::Made& last = buffers->last;
  const std::vector<char>& raw = buffers->raw;
  // Type and count are compared as well as the bytes, because BuildQueryJson takes all of them as
  // input.
  if (last.valid && last.type == type && last.records == records && last.raw.size() == raw.size() &&
      std::memcmp(last.raw.data(), raw.data(), raw.size()) == 0) {
    buffers->body.assign(last.body);
    return;
  }
  // Cleared before the build, so an exception part way cannot leave old records paired with new
  // text.
  last.valid = false;
  BuildQueryJson(&buffers->body, type, raw.data(), raw.size(), records, true);
  if (raw.capacity() > kHttpKeptBufferBytes || buffers->body.capacity() > kHttpKeptBufferBytes) {
    // Swapping with empty temporaries gives the memory back, which clear would not; the answer
    // itself stays in buffers->body.
    HttpBuffers::Made().raw.swap(last.raw);
    std::string().swap(last.body);
    return;
  }
  // The records go over by a swap; the query refills the buffer it gets.
  last.raw.swap(buffers->raw);
  last.body.assign(buffers->body);
  last.type = type;
  last.records = records;
  last.valid = true;
}

}  // namespace

void ExecuteHttpQuery(const ShareQueryRunner& runner, LogRateLimiter* failures,
                      std::string_view type, std::string_view instruments,
                      std::string_view products, std::string_view exchangeOrDay, int32_t count,
                      HttpBuffers* buffers) {
  std::string& body = buffers->body;
  if (type.empty()) {
    body = "{\"error\":\"数据类型参数不能为空\"}";
    return;
  }
  std::string typeName(type);
  try {
    QueryRequest request;
    MakeQueryRequest(&request, typeName.c_str(), std::string(instruments).c_str(),
                     std::string(products).c_str(), std::string(exchangeOrDay).c_str(), count,
                     false);
    int32_t records = 0;
    int32_t result = RunShareQuery(runner, &request, buffers->raw, &records);
    if (result > 0 && !buffers->raw.empty()) {
      MakeBody(request.QueryType, records, buffers);
      return;
    }
  } catch (const std::exception& e) {
    // Allow decides whether this failure is logged; the reply is the same either way.
    uint64_t held = 0;
    if (failures->Allow(&held))
      WriteLogf("QVAPI错误：HTTP查询%s执行异常：%s（同类消息已省略%llu条）", typeName.c_str(), e.what(),
                static_cast<unsigned long long>(held));
  }
  HttpNoDataBody(typeName, &body);
}

void HttpNoDataBody(std::string_view type, std::string* body) {
  *body = "{\"error\":\"未查询到匹配数据\",\"queryType\":\"";
  // A quote or backslash in type would otherwise break the JSON string.
  AppendJsonEscaped(*body, type, false);
  *body += "\"}";
}

}  // namespace ostrevin
