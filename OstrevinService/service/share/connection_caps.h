// Bounds on the open connections of a service: in total and per peer
// address, so that one host cannot take every slot. Thread-safe: the accept
// thread admits, whichever thread closes a connection releases it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

class ConnectionCaps {
 public:
  ConnectionCaps(size_t total, size_t perPeer) : total_(total), perPeer_(perPeer) {}
  ConnectionCaps(const ConnectionCaps&) = delete;
  ConnectionCaps& operator=(const ConnectionCaps&) = delete;

  // Counts a new connection from peer (IPv4, any byte order) and returns
  // true, or returns false without counting when either bound is reached.
  bool TryAdmit(uint32_t peer);
  // Forgets one admitted connection of peer.
  void Release(uint32_t peer);
  size_t open() const EXCLUDES(mu_);
  size_t openFrom(uint32_t peer) const EXCLUDES(mu_);

 private:
  mutable Mutex mu_;
  const size_t total_;
  const size_t perPeer_;
  size_t open_ GUARDED_BY(mu_) = 0;
  std::unordered_map<uint32_t, size_t> byPeer_ GUARDED_BY(mu_);  // no zero entries
};

}  // namespace ostrevin
