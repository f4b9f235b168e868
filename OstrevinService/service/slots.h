// What each operation of the engine object does, one free function per
// operation, each defined once by the subsystem that owns it. The object in
// service_object.cpp calls them, one line per slot; a missing definition
// fails the link. An operation takes the state of the engine (object/engine.h)
// it acts on: its subsystem's part of it.
#pragma once

#include "ostrevin/host_callback.h"

namespace ostrevin {
class BaseInfoDb;
class ConnectionState;
class SnapshotSink;
struct BackgroundTasks;
class DataCenterClient;
class ShareServices;
class DamagedFiles;
struct QuerySources;
namespace trader {
class State;
}  // namespace trader
}  // namespace ostrevin

namespace ostrevin::slot {

// Sharing services.
int SetShareServices(ShareServices& share, bool http, bool tcp);
void BroadcastMessage(ShareServices& share, const char* text);
void SetHttpKey(ShareServices& share, const char* key);
int TestDataCenter(DataCenterClient& dc, const char* address, const char* instrument, const char* day);

// Start-up, market-data connection and subscription.
int Init(ConnectionState& connection, const char* flowPath, const char* dataPath,
         HostCallback callback);
// The quote workers started here store their snapshots into snapshots.
int ConnectMarket(ConnectionState& connection, SnapshotSink& snapshots, const char* front,
                  bool simulated);
int ReconnectMarket(ConnectionState& connection, SnapshotSink& snapshots, const char* front,
                    bool simulated);
int DisconnectMarket(ConnectionState& connection);
int Subscribe(ConnectionState& connection, char** ids, int count, bool cacheAll);
int Unsubscribe(ConnectionState& connection, char** ids, int count);
void SetMarketFront(ConnectionState& connection, const char* front);
void SetCacheInstruments(ConnectionState& connection, const char* list);
// The market-data API's trading day and version text, or null without one.
const char* MdApiTradingDay(ConnectionState& connection);
const char* MdApiVersion(ConnectionState& connection);

// Trader client.
int ConnectTrade(trader::State& trader, const char* front, const char* appId, const char* authCode,
                 const char* brokerId, const char* userId, const char* flowPath);
int LoginTrade(trader::State& trader, const char* password, bool ignoreStatus);
int LogoutTrade(trader::State& trader);
int QueryExchanges(trader::State& trader);
int QueryProducts(trader::State& trader, bool allProductClasses);
int QueryInstruments(trader::State& trader, bool withOptions);
int QueryDepthMarketData(trader::State& trader, const char* instrumentId);

// Queries; damaged is the engine's record of the damaged files reported.
int Query(QuerySources& sources, DamagedFiles& damaged, char** out, const char* type,
          const char* instruments, const char* products, const char* exchangeOrDay, int count,
          bool allClasses, bool json);

// Background tasks and contract lists.
const char* GetMainContracts(BaseInfoDb& db, int kind);
const char* GetProductInstruments(BaseInfoDb& db, const char* products);
const char* GetNightProducts(BaseInfoDb& db);
const char* GetNightInstruments(BaseInfoDb& db);
const char* GetNightMainContracts(BaseInfoDb& db, int kind);
int ImportTdxKlines(BackgroundTasks& tasks, const char* tdxPath, bool day, bool min1, bool min5);
int UpdateMainContracts(BackgroundTasks& tasks, BaseInfoDb& db);
int UpdateNightProducts(BackgroundTasks& tasks, BaseInfoDb& db);

// Teardown steps. DeleteDataClass runs them through TearDownEngine
// (object/teardown.h) in this order, with the event dispatcher stopped after
// the save and the host detached last. Each returns only when what it stops
// has stopped (bounded waits inside).
// Stop accepting quotes; the workers' final flush; release the MD API.
void StopMarketData(ConnectionState& connection);
// Release the trader API; wipe the password.
void StopTrader(trader::State& trader);
// Wait (bounded) for the import, main-contract and night-flag tasks.
void StopBackgroundTasks(BackgroundTasks& tasks);
// Save FutureBase.db when it changed (after every writer of it stopped).
void SaveBaseDatabase(BaseInfoDb& db);
// The HTTP and TCP services: wake, join.
void StopShareServices(ShareServices& share);
// The data-centre client's keep-alive thread.
void StopDataCenterClient(DataCenterClient& dc);

}  // namespace ostrevin::slot
