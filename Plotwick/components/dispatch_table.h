// The library's dispatch table: which objects receive the quotes posted to
// the dispatch thread (PostPlotwickMessage). One table per library context,
// guarded by its own mutex; safe to use from any thread.
//
// Contract for the kinds:
// - Every kind that takes quotes (ObjectList, ObjectMarket, ObjectMin,
//   ObjectKline) calls Register once in its Create, with its Binding, its
//   key and its data-entry callback, even when the key is still empty (an
//   empty key matches nothing), so that a later code change can RewriteKey.
// - Keys are "@"-separated tokens: "@IF2501" or, for a list, "@IF2501@IH2501".
//   A code matches a key that holds it as a whole token, case-sensitive.
// - Destroy calls RemoveAll (after releasing the binding).
// - The callback runs on the dispatch thread, through the entry's binding,
//   never under the table's mutex (it may Register, RewriteKey or RemoveAll).
//   The record is valid only during the call: copy what you keep.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevin/records.h"
#include "Plotwick/components/binding.h"

namespace plotwick {

using QuoteCallback = std::function<void(const QuoteSnapshot*)>;

struct HandlerEntry {
  std::string key;                   // guarded by the table's mutex
  std::shared_ptr<Binding> binding;  // fixed once registered
  QuoteCallback callback;            // fixed once registered
};

class DispatchTable {
 public:
  DispatchTable() = default;
  DispatchTable(const DispatchTable&) = delete;
  DispatchTable& operator=(const DispatchTable&) = delete;

  // Appends an entry (table order is registration order).
  void Register(std::shared_ptr<Binding> binding, std::string key, QuoteCallback callback);
  // Sets the key of every entry of binding.
  void RewriteKey(const Binding* binding, std::string key);
  // Removes every entry of binding.
  void RemoveAll(const Binding* binding);
  size_t size() const;

  // Calls every entry whose key holds code as a whole "@"-token, in table
  // order, each through its binding; returns how many ran. An empty code
  // matches nothing. The dispatch thread's one delivery step.
  int Deliver(std::string_view code, const QuoteSnapshot* record) const;

  static bool KeyMatches(std::string_view key, std::string_view code);

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<HandlerEntry>> entries_;  // guarded by mu_
};

}  // namespace plotwick
