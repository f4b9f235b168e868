// The per-thread query result buffer.
#include <cstring>
#include <vector>

#include "query.h"

namespace ostrevin {

namespace {
// Released when its thread ends; its capacity only grows.
thread_local std::vector<char> t_queryResult;
}  // namespace

void StoreQueryResult(char** out, const void* data, size_t length) {
  std::vector<char>& buffer = t_queryResult;
  buffer.resize(length);
  if (length != 0) std::memcpy(buffer.data(), data, length);
  if (out) *out = length != 0 ? buffer.data() : nullptr;
}

}  // namespace ostrevin
