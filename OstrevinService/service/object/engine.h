// The engine: every piece of state the library keeps, owned by one object.
// The library holds one (library_main.cpp), made with the first
// CreateDataClass, and every object acts on it; tests make and destroy their
// own. Operations reach their subsystem's part of it through the object
// (service_object.h), and what runs on threads of its own holds a reference
// to the part it uses.
#pragma once

#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/storage/damaged_files.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/market_cache_sink.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/query/query_sources.h"
#include "OstrevinService/service/share/dc_client.h"
#include "OstrevinService/service/share/share_services.h"
#include "OstrevinService/service/tasks/background_tasks.h"
#include "OstrevinService/service/trader/trader_state.h"

namespace ostrevin {

class Engine {
 public:
  // Builds the state only: starts no thread, opens no file. Installs its
  // instrument index as the instrument keys' exchange lookup.
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The teardown (teardown.h) should have run; what is still running stops
  // here, each part stopping its own. Removes its exchange lookup.
  ~Engine();

  // Installs the exchange lookup again (a test may have replaced it).
  void InstallExchangeLookup() { SetInstrumentExchangeLookup(&exchangeLookup_); }

  ConnectionState& connection() { return connection_; }
  BaseInfoDb& baseDb() { return baseDb_; }
  SnapshotSink& snapshotSink() { return snapshotSink_; }
  QuerySources& querySources() { return querySources_; }
  // The damaged data files its queries (operations and sharing) reported.
  DamagedFiles& damagedFiles() { return damagedFiles_; }
  ShareServices& share() { return share_; }
  DataCenterClient& dataCentre() { return dataCentre_; }
  trader::State& trader() { return trader_; }
  BackgroundTasks& tasks() { return tasks_; }

  // The settings, host events and live pipeline; installed as the root of
  // the log and the host events while the engine lives.
  EngineState& state() { return *state_; }

 private:
  ScopedEngineState state_;  // first made, last destroyed
  // Destroyed bottom up: the tasks end first, as they may still use the
  // rest; the base database, which the others write, goes after them.
  BaseInfoDb baseDb_;
  InstrumentExchangeLookup exchangeLookup_;
  BaseDbSnapshotSink snapshotSink_{&baseDb_};
  QuerySources querySources_{baseDb_, state_->live};
  ConnectionState connection_{*state_};
  DamagedFiles damagedFiles_;
  ShareServices share_;
  DataCenterClient dataCentre_;
  trader::State trader_{baseDb_, state_->events, state_->tradingDay};
  BackgroundTasks tasks_;
};

}  // namespace ostrevin
