#include "OstrevinService/service/object/engine.h"

#include "OstrevinService/service/query/query.h"
#include "OstrevinService/service/share/share_query.h"

namespace ostrevin {

namespace {

int32_t RunQuery(void* engine, const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount) {
  Engine& e = *static_cast<Engine*>(engine);
  return ExecuteQuery(request, bytes, recordCount, e.querySources(), e.damagedFiles());
}

}  // namespace

Engine::Engine() : exchangeLookup_{&LookupInstrumentExchange, &baseDb_} {
  // The sharing services answer through the engine's query layer.
  ShareQueryRunner runner{&RunQuery, this};
  SetHttpQueryRunner(share_.http(), runner);
  SetTcpQueryRunner(share_.tcp(), runner);
  // The instrument keys find an instrument's exchange in this engine's index.
  InstallExchangeLookup();
}

Engine::~Engine() { ClearInstrumentExchangeLookup(&exchangeLookup_); }

}  // namespace ostrevin
