#include "Plotwick/components/dispatch_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace plotwick {
namespace {

PlotwickObject* Obj(int i) { return reinterpret_cast<PlotwickObject*>(static_cast<intptr_t>(0x1000 + i)); }

TEST(DispatchTableTest, WholeTokenMatchOnly) {
  struct Case {
    const char* key;
    const char* code;
    bool match;
  } cases[] = {
      {"@IF2501", "IF2501", true},
      {"@IH2501@IF2501", "IF2501", true},
      {"@IH2501@IF2501", "IH2501", true},
      {"@if2501", "IF2501", false},         // case-sensitive
      {"@IF2501-C-3000", "IF2501", false},  // an option of the future is another code
      {"@IF2501", "IF2501-C-3000", false},
      {"@IF2501", "IF250", false},
      {"@IF2501@", "IF2501", true},          // a list's trailing separator
      {"IF2501", "IF2501", false},           // a token starts with "@"
      {"", "IF2501", false},                 // an empty key matches nothing
      {"@", "", false},                      // nor does an empty code
      {"@@", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DispatchTable::KeyMatches(c.key, c.code), c.match) << c.key << " / " << c.code;
}

TEST(DispatchTableTest, DeliversToMatchesInTableOrderAndFollowsKeyChanges) {
  DispatchTable table;
  std::vector<int> calls;
  std::vector<std::shared_ptr<Binding>> bindings;
  const char* keys[] = {"@IF2501", "@IH2501@IF2501", "@if2501", "@IF2501-C-3000", ""};
  for (int i = 0; i < 5; ++i) {
    bindings.push_back(Binding::Make(Obj(i)));
    table.Register(bindings.back(), keys[i], [&calls, i](const QuoteSnapshot* q) {
      EXPECT_STREQ(q->InstrumentID, "IF2501");
      calls.push_back(i);
    });
  }
  QuoteSnapshot q{};
  std::strcpy(q.InstrumentID, "IF2501");
  EXPECT_EQ(table.Deliver("IF2501", &q), 2);
  EXPECT_EQ(calls, (std::vector<int>{0, 1}));

  // A code change rewrites the entry registered with an empty key.
  calls.clear();
  table.RewriteKey(bindings[4].get(), "@IF2501");
  table.RewriteKey(bindings[0].get(), "@IC2501");
  EXPECT_EQ(table.Deliver("IF2501", &q), 2);
  EXPECT_EQ(calls, (std::vector<int>{1, 4}));

  // A destroyed object's entries go; a released binding that is still in
  // the table runs nothing.
  calls.clear();
  table.RemoveAll(bindings[1].get());
  bindings[4]->Release();
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.Deliver("IF2501", &q), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(table.Deliver("", &q), 0);
}

TEST(DispatchTableTest, CallbacksMayChangeTheTable) {
  // Callbacks run outside the table's mutex: an object can register,
  // rewrite or remove from inside its own delivery.
  DispatchTable table;
  auto a = Binding::Make(Obj(1));
  auto b = Binding::Make(Obj(2));
  int bRuns = 0;
  table.Register(a, "@X", [&](const QuoteSnapshot*) {
    table.Register(b, "@X", [&](const QuoteSnapshot*) { ++bRuns; });
    table.RewriteKey(a.get(), "@Y");
  });
  QuoteSnapshot q{};
  EXPECT_EQ(table.Deliver("X", &q), 1);  // b was added after the walk took its matches
  EXPECT_EQ(table.Deliver("X", &q), 1);
  EXPECT_EQ(bRuns, 1);
  table.Register(a, "@Z", [&](const QuoteSnapshot*) { table.RemoveAll(a.get()); });
  EXPECT_EQ(table.Deliver("Z", &q), 1);
  EXPECT_EQ(table.size(), 1u);
}

TEST(DispatchTableTest, RemovalDuringADeliveryWaitsForTheRunningCallback) {
  DispatchTable table;
  auto b = Binding::Make(Obj(1));
  std::promise<void> entered, finish;
  bool callbackDone = false;
  table.Register(b, "@X", [&](const QuoteSnapshot*) {
    entered.set_value();
    finish.get_future().wait();
    callbackDone = true;
  });
  QuoteSnapshot q{};
  std::thread dispatch([&] { table.Deliver("X", &q); });
  entered.get_future().wait();
  std::thread destroyer([&] {
    // What a kind's Destroy does first.
    b->Release();
    table.RemoveAll(b.get());
    EXPECT_TRUE(callbackDone);
  });
  finish.set_value();
  dispatch.join();
  destroyer.join();
}

}  // namespace
}  // namespace plotwick
