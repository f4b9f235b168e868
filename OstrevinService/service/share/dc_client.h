// Client of a remote data centre's TCP sharing service: one connection per
// library, one request at a time, kept alive by a background thread that
// probes an idle connection and reconnects when the probe fails.
//
// Lengths a peer announces are never trusted: a payload above
// kMaxReplyBytes, a negative length or a compressed frame whose content
// size is not the announced raw size make the request fail (-3) and end the
// connection; the receive buffer is cleared whenever the socket closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrevin/query_records.h"
#include "ostrevin/records.h"

namespace ostrevin {

constexpr int64_t kMaxReplyBytes = 256LL * 1024 * 1024;

struct DataCenterTiming {
  int connectMs = 5000;        // connect time-out
  int keepAliveSleepMs = 2000; // pause between keep-alive checks
  int probeIdleMs = 60000;     // idle time before a probe
  int probeTimeoutSec = 5;     // time-out of a probe
};
// The client: made unconnected, stopped when destroyed.
class DataCenterClient {
 public:
  DataCenterClient();
  ~DataCenterClient();
  DataCenterClient(const DataCenterClient&) = delete;
  DataCenterClient& operator=(const DataCenterClient&) = delete;

  struct State;  // dc_client.cpp
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

void SetDataCenterTiming(DataCenterClient& dc, const DataCenterTiming& timing);

// address: "tcp://" + dotted IPv4 + ":" + port (1..65535). 1 connected (also
// when a connection was already up), 0 failed. Starts the keep-alive thread
// on the first success.
int ConnectDataCenter(DataCenterClient& dc, const char* address);
int ReconnectDataCenter(DataCenterClient& dc);
bool DataCenterConnected(DataCenterClient& dc);

// Sends *request (its Sequence already set) and waits up to timeoutSec for
// the reply with that sequence number, skipping other packets. Returns the
// byte length of the result in *data (0 or more) with *count the record
// count, or -1 no connection, -2 the send failed, -3 no valid reply.
int64_t SendQueryRequest(DataCenterClient& dc, const QueryRequest& request, std::vector<char>* data,
                         int32_t* count, int timeoutSec);
// The next request sequence number (1, 2, ...).
int32_t NextDataCenterSequence(DataCenterClient& dc);
// A zeroed request of a type with the next sequence number.
QueryRequest NewDataCenterRequest(DataCenterClient& dc, int32_t type);

// The records of a SendQueryRequest result: the count the reply states, valid
// only when the data length is count times the record size; else -2.
template <typename Record>
int32_t TakeDataCenterRecords(int64_t result, const std::vector<char>& data, int32_t count,
                              std::vector<Record>* out) {
  out->clear();
  if (result < 0 || count < 0) return -2;
  if (static_cast<int64_t>(data.size()) != static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Record)))
    return -2;
  out->resize(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out->data(), data.data(), data.size());
  return count;
}

// Typed requests (results as the data-centre operations define them).
int32_t FetchApiMarketCache(DataCenterClient& dc, const char* instruments, std::vector<QuoteSnapshot>* out);
bool FetchTextList(DataCenterClient& dc, int32_t type, std::string* out);
int32_t FetchTradingDays(DataCenterClient& dc, const char* instrument, bool ticks, std::vector<char>* out);
int32_t FetchTicks(DataCenterClient& dc, const char* instrument, const char* day, std::vector<TickRecord>* out);
// kind 1 5-second, 2 1-minute, 3 5-minute, 4 day; -1 for an empty
// instrument or another kind.
int32_t FetchKlines(DataCenterClient& dc, const char* instrument, const char* day, int kind,
                    std::vector<KlineBar>* out);

// The fixed series of queries of TestDataCenter, logged line by line.
void DemoInner(DataCenterClient& dc, const char* address, const char* instrument, const char* day);

// Stops and joins the keep-alive thread and closes the connection.
void StopDataCenter(DataCenterClient& dc);

}  // namespace ostrevin
