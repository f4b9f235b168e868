/*
 * Keeps a total and a per-peer count under one mutex, so both bounds are checked and both counts
 * changed in one step.
 */
#include "OstrevinService/service/share/connection_caps.h"

namespace ostrevin {

bool ConnectionCaps::TryAdmit(uint32_t peer) {
  MutexLock lock(&mu_);
  if (open_ >= total_) return false;
  size_t& mine = byPeer_[peer];
  if (mine >= perPeer_) {
    // The lookup above may have just made this entry; with perPeer_ 0 it goes again.
    if (mine == 0) byPeer_.erase(peer);
    return false;
  }
  ++mine;
  ++open_;
  return true;
}

void ConnectionCaps::Release(uint32_t peer) {
  MutexLock lock(&mu_);
  auto it = byPeer_.find(peer);
  if (it == byPeer_.end()) return;
  if (--it->second == 0) byPeer_.erase(it);
  --open_;
}

size_t ConnectionCaps::open() const {
  MutexLock lock(&mu_);
  return open_;
}

size_t ConnectionCaps::openFrom(uint32_t peer) const {
  MutexLock lock(&mu_);
  auto it = byPeer_.find(peer);
  return it == byPeer_.end() ? 0 : it->second;
}

}  // namespace ostrevin
