// Path operations behind the start-up and connection operations, and test
// hooks for their waits. The operations themselves are the slots of
// OstrevinService/service/slots.h (Init, ConnectMarket, ...).
#pragma once

#include <string>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/engine/live/engine_state.h"

namespace ostrevin {

// GetBaseDbPath (FutureBase.db beside the data folder) is the base
// database's: OstrevinService/service/basedb/base_info_db.h.
// Waits of the connection operations, in milliseconds (tests shorten them).
struct ConnectionTimings {
  int connectWaitMs = 10000;    // ConnectMarket / ReconnectMarket wait for the front
  int reconnectPauseMs = 300;   // ReconnectMarket between release and the new API
  int subscribePauseMs = 200;   // Subscribe before the request
};

// The connection operations' own state: the folders Init was given and the
// waits, and the engine state they act on (which outlives this). The engine
// owns one (object/engine.h).
class ConnectionState {
 public:
  explicit ConnectionState(EngineState& engine) : engine_(engine) {}
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  EngineState& engine() { return engine_; }

  // Init's folders: the flow directory (UTF-8, one trailing '/') and the
  // data directory given (UTF-8, no trailing separator), stored together.
  void SetFolders(std::string flowDir, std::string dataDir) EXCLUDES(dirLock_);
  std::string FlowDir() EXCLUDES(dirLock_);
  std::string InitDataDir() EXCLUDES(dirLock_);

  ConnectionTimings Timings() EXCLUDES(timingsLock_);
  void SetTimings(const ConnectionTimings& t) EXCLUDES(timingsLock_);

 private:
  EngineState& engine_;

  Mutex dirLock_;
  std::string initDataDir_ GUARDED_BY(dirLock_);
  std::string flowDir_ GUARDED_BY(dirLock_);

  Mutex timingsLock_;
  ConnectionTimings timings_ GUARDED_BY(timingsLock_);
};

void SetConnectionTimingsForTest(ConnectionState& connection, const ConnectionTimings& t);

// Publishes the data directory: the directory given to Init, plus "_Sim"
// while connected to a simulation front (unless its name already ends in
// "_Sim"). States rebuild their paths after a change.
void ApplySimDataFolder(ConnectionState& connection);
// Creates, closes and removes dir/md_temp_.tmp (no symbolic link followed).
bool IsDirectoryWritable(const char* dir);



}  // namespace ostrevin
