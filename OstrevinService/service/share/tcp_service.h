// TCP sharing service: long-lived connections that send QueryRequest records
// and receive PacketHeader replies, plus server-pushed notices.
//
// Each client has its own thread and its own send lock; a broadcast sends to
// a snapshot of the client list with non-blocking sends, so a client that
// stops reading cannot hold up the host's thread, accepting or the others.
// At most kTcpMaxClients are connected, and at most kTcpMaxClientsPerPeer
// from one IPv4 address; a further one gets the disconnect packet at once.
// A connection that sends no whole request (not even a heartbeat) within
// silentMs of connecting is closed; one that keeps sending heartbeats stays. Stop wakes every thread, sends the disconnect packets and
// joins all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ostrevin {

class LogBatch;
struct ShareQueryRunner;

constexpr uint16_t kTcpDefaultPort = 7445;
constexpr size_t kTcpMaxClients = 256;
constexpr size_t kTcpMaxClientsPerPeer = 16;

struct TcpTiming {
  int partialMs = 30000;     // a request that stays incomplete this long ends the connection
  int silentMs = 90000;      // a connection without any request this long after connecting is closed
  int idleMs = 300000;       // a connection without any request this long is closed
  int sendStallMs = 10000;   // a reply send that makes no progress this long fails
  int goodbyeStallMs = 1000; // the disconnect packet gets at most this long
};

// One TCP service: made stopped, with no query runner; stopped when
// destroyed.
class TcpService {
 public:
  TcpService();
  ~TcpService();
  TcpService(const TcpService&) = delete;
  TcpService& operator=(const TcpService&) = delete;

  struct State;  // tcp_service.cpp
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// What the service's queries run through; set before a start.
void SetTcpQueryRunner(TcpService& tcp, const ShareQueryRunner& runner);
// Where the next start binds (address in host order; port 0 picks one).
void SetTcpEndpoint(TcpService& tcp, uint32_t address, uint16_t port);
void SetTcpTiming(TcpService& tcp, const TcpTiming& timing);

// Log lines as for the HTTP service (http_service.h).
// True when the service runs afterwards; a bind or listen failure is logged
// and gives false. Logs the "already running" line when it ran.
bool StartTcpService(TcpService& tcp, LogBatch* log = nullptr);
void StopTcpService(TcpService& tcp, LogBatch* log = nullptr);
bool TcpServiceRunning(TcpService& tcp);
uint16_t TcpServicePort(TcpService& tcp);
// Clients in the list now.
size_t TcpClientCount(TcpService& tcp);

// Sends a notice (GBK text, null for empty) to every connected client.
// Nothing happens while the service is off.
void BroadcastTcpMessage(TcpService& tcp, const char* text);

}  // namespace ostrevin
