// The connection engine shared by the stand-in market-data and trader APIs:
// one thread per API object that connects to the registered fronts in turn,
// reads frames and makes every callback, one at a time; requests from any
// thread write whole frames under the write lock.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctp/standin/wire.h"
#include "ctp/standin_options.h"

namespace ctp_standin {

// Splits "tcp://host:port" (host an IPv4 literal or "localhost"); false when
// malformed.
bool ParseFrontAddress(const char* address, std::string* host, int* port);

// True when the folder part of a flow path (up to its last '/' or '\')
// exists; an empty folder part means the current folder.
bool FlowFolderExists(const char* flow_path);

class ClientLink {
 public:
  ClientLink();
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;

  void AddFront(const char* address);
  void Start();  // idempotent
  // Stops everything and deletes this object. From the callback thread it
  // takes effect when the running callback returns. From another thread it
  // waits for the thread to end, at most release_wait_ms while a callback
  // is still running; then the thread deletes the object when it ends.
  // No callback starts after it returns.
  void ReleaseAndDelete();
  int WaitReleased();

  // 0 when the whole frame was written, -1 when the link is down or the
  // write failed (the link is then broken with reason 0x1002).
  int SendFrame(const std::string& frame);
  int SendRecord(uint16_t type, int32_t request_id, const void* record, size_t size);

  // Trading day of the last login answer (copied per calling thread).
  const char* TradingDay();
  void SetTradingDay(const char* day);

 protected:
  virtual ~ClientLink();
  // Called on the link thread only, never after release.
  virtual void OnLinkUp() = 0;
  virtual void OnLinkDown(int reason) = 0;
  virtual void OnQuiet(int elapsed_ms) = 0;
  virtual void OnFrame(const ctp_wire::Header& h, ctp_wire::Opened& body) = 0;
  bool released() const { return released_.load(std::memory_order_acquire); }

 private:
  void Run();
  int Connect();                 // fd or -1
  int ReadLoop(int fd);          // reason for the break, 0 when released
  bool Pause(int ms);            // false when released during the pause
  void Wake();
  void CloseLink(int fd);

  Timings timings_;
  std::atomic<bool> released_{false};
  std::atomic<bool> write_failed_{false};
  int wake_fd_ = -1;

  std::mutex fronts_mu_;
  std::vector<std::string> fronts_;
  size_t next_front_ = 0;

  std::mutex write_mu_;
  int fd_ = -1;  // guarded by write_mu_

  std::mutex day_mu_;
  char trading_day_[9] = {};

  std::mutex life_mu_;
  std::condition_variable life_cv_;
  bool started_ = false;
  bool exited_ = false;
  bool self_delete_ = false;
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace ctp_standin
