#include "OstrevinService/service/object/engine.h"

#include "OstrevinService/service/query/query.h"
#include "OstrevinService/service/share/share_query.h"

namespace ostrevin {

namespace {

int32_t RunQuery(void* engine, const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount) {
  return ExecuteQuery(request, bytes, recordCount, static_cast<Engine*>(engine)->damagedFiles());
}

}  // namespace

Engine::Engine() {
  // The sharing services answer through the engine's query layer.
  ShareQueryRunner runner{&RunQuery, this};
  SetHttpQueryRunner(share_.http, runner);
  SetTcpQueryRunner(share_.tcp, runner);
}

Engine::~Engine() = default;

}  // namespace ostrevin
