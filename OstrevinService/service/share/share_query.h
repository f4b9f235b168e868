// How the sharing services run a query: through the dispatcher of the query
// layer, or through a stand-in a test installs.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrevin/query_records.h"

namespace ostrevin {

// What a service runs its queries with: the engine's query layer, which the
// engine installs on its services when it is made, or a test's stand-in (so
// a test binary that does not link the dispatcher can still use a service).
struct ShareQueryRunner {
  // Same contract as ExecuteQuery (query.h): bytes emptied and filled,
  // record count set, the byte count returned; may throw.
  int32_t (*run)(void* context, const QueryRequest* request, std::vector<char>& bytes,
                 int32_t* recordCount) = nullptr;
  void* context = nullptr;
};

// Runs the request through runner; without one it finds nothing (0, bytes
// empty).
int32_t RunShareQuery(const ShareQueryRunner& runner, const QueryRequest* request,
                      std::vector<char>& bytes, int32_t* recordCount);

}  // namespace ostrevin
