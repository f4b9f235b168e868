/*
 * Keeps the registered entries in one vector and hands a quote to those whose key holds its code.
 * Registering, rewriting and removing change the vector under the mutex. Delivery copies the
 * matching entries under it and calls them after letting go, so a callback can change the table.
 */
#include "Plotwick/components/dispatch_table.h"

#include <algorithm>

namespace plotwick {

bool DispatchTable::KeyMatches(std::string_view key, std::string_view code) {
  if (code.empty()) return false;
  size_t at = key.find('@');
  // Walks from one "@" to the next, so text before the first is never compared. In
  // "@IH2501@IF2501" the tokens are IH2501 and then IF2501.
  while (at != std::string_view::npos) {
    size_t next = key.find('@', at + 1);
    std::string_view token = key.substr(at + 1, next == std::string_view::npos ? key.npos : next - at - 1);
    if (token == code) return true;
    at = next;
  }
  return false;
}

void DispatchTable::Register(std::shared_ptr<Binding> binding, std::string key, QuoteCallback callback) {
  auto entry = std::make_shared<HandlerEntry>();
  entry->key = std::move(key);
  entry->binding = std::move(binding);
  entry->callback = std::move(callback);
  std::lock_guard<std::mutex> hold(mu_);
  entries_.push_back(std::move(entry));
}

void DispatchTable::RewriteKey(const Binding* binding, std::string key) {
  std::lock_guard<std::mutex> hold(mu_);
  for (auto& e : entries_)
    if (e->binding.get() == binding) e->key = key;
}

void DispatchTable::RemoveAll(const Binding* binding) {
  std::lock_guard<std::mutex> hold(mu_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const std::shared_ptr<HandlerEntry>& e) { return e->binding.get() == binding; }),
                 entries_.end());
}

size_t DispatchTable::size() const {
  std::lock_guard<std::mutex> hold(mu_);
  return entries_.size();
}

int DispatchTable::Deliver(std::string_view code, const QuoteSnapshot* record) const {
  if (code.empty()) return 0;
  // The matches are taken under the mutex and called after it is let go.
  // An object destroyed in between has released its binding, which then
  // runs nothing.
  std::shared_ptr<HandlerEntry> stack[8];
  std::vector<std::shared_ptr<HandlerEntry>> more;
  size_t n = 0;
  {
    std::lock_guard<std::mutex> hold(mu_);
    for (const auto& e : entries_) {
      if (!KeyMatches(e->key, code)) continue;
      // Up to eight matches need no vector storage; the ninth becomes more[0]. The copied pointers
      // keep entries alive even if RemoveAll drops them meanwhile.
      if (n < 8) stack[n] = e;
      else more.push_back(e);
      ++n;
    }
  }
  int ran = 0;
  for (size_t i = 0; i < n; ++i) {
    const HandlerEntry& e = i < 8 ? *stack[i] : *more[i - 8];
    // Counts just the entries whose binding agreed to run them.
    if (e.callback && e.binding && e.binding->Call([&] { e.callback(record); })) ++ran;
  }
  return ran;
}

}  // namespace plotwick
