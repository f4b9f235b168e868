// Path operations behind the start-up and connection operations, and test
// hooks for their waits. The operations themselves are the slots of
// OstrevinService/service/slots.h (Init, ConnectMarket, ...).
#pragma once

#include <string>

namespace ostrevin {

// GetBaseDbPath (FutureBase.db beside the data folder) is the base
// database's: OstrevinService/service/basedb/base_info_db.h.
// Publishes the data directory: the directory given to Init, plus "_Sim"
// while connected to a simulation front (unless its name already ends in
// "_Sim"). States rebuild their paths after a change.
void ApplySimDataFolder();
// Creates, closes and removes dir/md_temp_.tmp (no symbolic link followed).
bool IsDirectoryWritable(const char* dir);

// Waits of the connection operations, in milliseconds (tests shorten them).
struct ConnectionTimings {
  int connectWaitMs = 10000;    // ConnectMarket / ReconnectMarket wait for the front
  int reconnectPauseMs = 300;   // ReconnectMarket between release and the new API
  int subscribePauseMs = 200;   // Subscribe before the request
};
void SetConnectionTimingsForTest(const ConnectionTimings& t);

}  // namespace ostrevin
