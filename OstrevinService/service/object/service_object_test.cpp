/*
 * Exercises the exported object as a host sees it: by raw table position, through two objects at
 * once, across its deletion, and from the built shared library. The first three tests look behind
 * the interface through EngineOf to read or change the settings. Those belong to the shared engine
 * rather than to an object, so a value set through one object shows through another. The last test
 * uses nothing but the two exported functions and the object's own operations.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {
namespace {

// The engine state of the library's engine, which object acts on.
EngineState& StateOf(OstrevinService* object) { return EngineOf(object).state(); }

// Calls slot n of the object's table the way a host does.
template <typename R, typename... Args>
R CallSlot(OstrevinService* object, int n, Args... args) {
  // Relies on the Linux C++ ABI, where an object with virtual functions starts with the pointer to
  // its table.
  void** table = *reinterpret_cast<void***>(object);
  using Fn = R (*)(OstrevinService*, Args...);
  // The object goes first, as the hidden this argument. Nothing checks the signature, so R and
  // Args must match the operation exactly.
  return reinterpret_cast<Fn>(table[n])(object, args...);
}

TEST(ServiceObject, SlotsSitAtTheirFixedPositions) {
  OstrevinService* object = CreateDataClass();
  EXPECT_STREQ(CallSlot<const char*>(object, 30), "QVAPI:V2026.04.1288");
  // With no market connection made, the API has no version or trading day to give: slot 29 falls
  // back to its GBK text and slot 15 to an empty string.
  EXPECT_STREQ(CallSlot<const char*>(object, 29), Utf8ToAnsi("未知").c_str());
  EXPECT_STREQ(CallSlot<const char*>(object, 15), "");
  CallSlot<void>(object, 4, 120);
  EXPECT_EQ(StateOf(object).settings.tickFlushSeconds.load(), 60);
  CallSlot<void>(object, 4, -5);
  EXPECT_EQ(StateOf(object).settings.tickFlushSeconds.load(), -5);
  CallSlot<void>(object, 6, 61);
  EXPECT_EQ(StateOf(object).settings.klineFlushSeconds.load(), 60);
  // The flags alternate so that a swap of neighbours such as storeSec5 and storeMin1 shows up. The
  // extra parentheses keep the macro from splitting its argument at the template's commas.
  EXPECT_EQ((CallSlot<int, bool, bool, bool, bool, bool, bool>(object, 3, true, false, true, false, true, false)), 0);
  EXPECT_FALSE(StateOf(object).settings.storeSec5.load());
  EXPECT_TRUE(StateOf(object).settings.storeMin1.load());
  EXPECT_FALSE(StateOf(object).settings.storeMarketCacheDb.load());
  CallSlot<void, bool>(object, 5, true);
  EXPECT_TRUE(StateOf(object).settings.tickFullMode.load());
  CallSlot<void, bool>(object, 7, false);
  EXPECT_FALSE(StateOf(object).settings.fileLog.load());
  // Returning at all is the check here.
  for (int reserved : {0, 1, 31, 32, 33, 41}) CallSlot<void>(object, reserved);
  // Leaves known values behind, as later tests in this process may act on the same settings.
  object->SetStorageOptions(true, true, true, true, true, true);
  object->SetTickFlushSeconds(4);
  object->SetKlineFlushSeconds(5);
  object->SetTickFullMode(false);
  object->SetFileLog(true);
  DeleteDataClass(object);
  DeleteDataClass(nullptr);
}

// Writing 5 through b and reading it through a is the proof; separate settings would still show
// 17.
TEST(ServiceObject, ObjectsShareOneEngine) {
  OstrevinService* a = CreateDataClass();
  OstrevinService* b = CreateDataClass();
  a->SetKlineFlushSeconds(17);
  EXPECT_EQ(StateOf(a).settings.klineFlushSeconds.load(), 17);
  b->SetKlineFlushSeconds(5);
  EXPECT_EQ(StateOf(a).settings.klineFlushSeconds.load(), 5);
  DeleteDataClass(a);
  DeleteDataClass(b);
}

// The line logged before the deletion shows that recording works, without which the missing second
// line would prove nothing. With the file log off, the lines go to the host alone.
TEST(ServiceObject, DeleteStopsCallingTheHost) {
  testing::RecordingHost host;
  OstrevinService* object = CreateDataClass();
  StateOf(object).settings.fileLog = false;
  host.Install();  // the engine's host events take the callback
  WriteLog("before delete");
  EXPECT_TRUE(host.HasLogContaining("before delete"));
  DeleteDataClass(object);
  EXPECT_EQ(InstalledHostCallback(), nullptr);
  WriteLog("after delete");
  EXPECT_FALSE(host.HasLogContaining("after delete"));
}

// readlink adds no terminator, so one byte is kept free for it. If it fails, the path is empty and
// the bare name is returned, which dlopen then looks for in its usual search places.
std::string BesideThisProgram(const char* name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  return (std::filesystem::path(self).parent_path() / name).string();
}

TEST(ServiceObject, HostLoadsTheLibraryAndDrivesItThroughTheExports) {
  std::string path = BesideThisProgram("libOstrevin.so");
  // RTLD_NOW resolves the functions at load, so a missing one fails here and not in a later call.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<OstrevinService* (*)()>(dlsym(lib, "CreateDataClass"));
  auto destroy = reinterpret_cast<void (*)(OstrevinService*)>(dlsym(lib, "DeleteDataClass"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  OstrevinService* object = create();
  EXPECT_STREQ(object->GetVersion(), "QVAPI:V2026.04.1288");
  object->SetTickFlushSeconds(9);
  object->SetFileLog(false);
  // The library that made the object also frees it.
  destroy(object);
  // Not unloaded: the library's never-freed state (settings, event queue)
  // would then show up as leaks, as it does for a host that unloads at exit.
}

}  // namespace
}  // namespace ostrevin
