// The HTTP sharing service's request handling over arbitrary received bytes:
// parsing must stay inside the text, every value must be no longer than it
// and free of zero bytes (decoding only shortens), and the answer must be
// one of the service's bodies (the query is a stand-in).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OstrevinService/service/share/http_request.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/share_query.h"

namespace {

int32_t Nothing(void*, const QueryRequest*, std::vector<char>& bytes, int32_t* records) {
  bytes.clear();
  *records = 0;
  return 0;
}

void Plausible(std::string_view whole, std::string_view value) {
  if (value.size() > whole.size()) std::abort();
  for (char c : value)
    if (c == '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One service for the whole run, as a running engine has.
  static ostrevin::HttpService* http = [] {
    auto* h = new ostrevin::HttpService();
    ostrevin::SetHttpQueryRunner(*h, {&Nothing, nullptr});
    ostrevin::SetHttpAccessKey(*h, "k");
    return h;
  }();
  if (size > ostrevin::kHttpRequestMax) size = ostrevin::kHttpRequestMax;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string_view whole(text);
  ostrevin::HttpParams p = ostrevin::ParseHttpParams(whole);
  for (const std::string* v : {&p.type, &p.key, &p.exchange, &p.product, &p.instrument, &p.tradingDay})
    Plausible(whole, *v);
  ostrevin::HttpHeadersComplete(whole);
  std::string body = ostrevin::AnswerHttpRequest(*http, whole);
  if (body.empty() || body.front() != '{' || body.back() != '}') std::abort();
  return 0;
}
