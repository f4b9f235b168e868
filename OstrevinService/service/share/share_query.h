// How the sharing services run a query: through the dispatcher of the query
// layer, or through a stand-in a test installs.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrevin/query_records.h"

namespace ostrevin {

// Same contract as ExecuteQuery (query.h): bytes emptied and filled, record
// count set, the byte count returned; may throw.
using ShareQueryRunner = int32_t (*)(const QueryRequest* request, std::vector<char>& bytes,
                                     int32_t* recordCount);

// Installs a runner for tests; null restores ExecuteQuery.
void SetShareQueryRunner(ShareQueryRunner runner);
int32_t RunShareQuery(const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount);

}  // namespace ostrevin
