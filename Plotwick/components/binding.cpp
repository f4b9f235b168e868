/*
 * Lists running calls by thread id under mu_, which lets Release refuse new calls and wait out
 * those of other threads.
 */
#include "Plotwick/components/binding.h"

#include <algorithm>

namespace plotwick {

bool Binding::Enter() {
  std::lock_guard<std::mutex> hold(mu_);
  if (!object_) return false;
  running_.push_back(std::this_thread::get_id());
  return true;
}

void Binding::Leave() {
  std::lock_guard<std::mutex> hold(mu_);
  auto it = std::find(running_.begin(), running_.end(), std::this_thread::get_id());
  // Erases one entry only, as nested calls on one thread each add their own.
  if (it != running_.end()) running_.erase(it);
  idle_.notify_all();
}

void Binding::Release() {
  std::unique_lock<std::mutex> hold(mu_);
  object_ = nullptr;
  const std::thread::id self = std::this_thread::get_id();
  idle_.wait(hold, [&] {
    return std::all_of(running_.begin(), running_.end(), [&](std::thread::id t) { return t == self; });
  });
}

}  // namespace plotwick
