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

// The runner of the library: ExecuteQuery, installed by the engine object
// when it is created (so a test binary that does not link the dispatcher's
// sources can still use the services with a stand-in).
void SetDefaultShareQueryRunner(ShareQueryRunner runner);
// Installs a stand-in for tests; null restores the default.
void SetShareQueryRunner(ShareQueryRunner runner);
// Runs the request through the stand-in, else the default; without either
// it finds nothing (0, bytes empty).
int32_t RunShareQuery(const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount);

}  // namespace ostrevin
