// Exhausted memory inside Query stays inside the library: -1, no pointer
// handed out, one log line. Allocations above a limit fail on demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/storage/damaged_files.h"
#include "OstrevinService/service/query/query_sources.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"

namespace {
thread_local size_t t_failAbove = SIZE_MAX;
}  // namespace

// Clang's ThreadSanitizer links its own operator new statically, so the
// failing allocator cannot be put in its place there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREVIN_NO_NEW_REPLACEMENT 1
#endif
#endif

#ifndef OSTREVIN_NO_NEW_REPLACEMENT
void* operator new(size_t n) {
  if (n > t_failAbove) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace ostrevin {
namespace {

TEST(QueryAllocTest, ExhaustedMemoryGivesMinusOneAndOneLogLine) {
#ifdef OSTREVIN_NO_NEW_REPLACEMENT
  GTEST_SKIP() << "operator new cannot be replaced under this sanitizer";
#endif
  ScopedEngineState state;
  testing::RecordingHost host;
  host.Install();
  DamagedFiles damaged;
  BaseInfoDb db;
  QuerySources sources(db, state->live);
  std::string list;
  for (int i = 0; i < 200000; ++i) list += "rb2505,";
  list += "cu2501";
  state->live.session.SetSubscribedListTextForTest(list);
  const std::string line = Utf8ToAnsi("QVAPI错误：查询数据时内存不足!");
  for (bool json : {false, true}) {
    host.Clear();
    char* out = reinterpret_cast<char*>(1);
    t_failAbove = 1 << 20;
    int n = slot::Query(sources, damaged, &out, "GetSubscribedSymbol", "", "", "", 0, false, json);
    t_failAbove = SIZE_MAX;
    EXPECT_EQ(n, -1) << json;
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(host.Logs().size(), 1u);
    EXPECT_EQ(host.Logs()[0], line);
  }
  // With memory back the same query answers.
  char* out = nullptr;
  EXPECT_EQ(slot::Query(sources, damaged, &out, "GetSubscribedSymbol", "", "", "", 0, false, false), 200001);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), list);
  state->live.session.SetSubscribedListTextForTest("");
}

}  // namespace
}  // namespace ostrevin
