// libOstrevin.so is the engine object (service/object), whose table of
// operations calls the modules, and these exports. Loading the library starts
// no thread and opens nothing: the engine is made with the first object, and
// what it runs starts when an operation asks for it.
#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/object/teardown.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {

namespace {

// The library's root: its one engine, which every object acts on. It is
// kept when the last object goes (a later object finds the settings the
// host made) and never freed: a thread a bounded stop gave up on may still
// be using it when the library is unloaded.
Mutex g_rootMu;
Engine* g_root GUARDED_BY(g_rootMu) = nullptr;

Engine& RootEngine() {
  MutexLock lock(&g_rootMu);
  if (!g_root) g_root = new Engine();
  return *g_root;
}

}  // namespace

}  // namespace ostrevin

extern "C" OstrevinService* CreateDataClass() { return ostrevin::NewServiceObject(ostrevin::RootEngine()); }

extern "C" void DeleteDataClass(OstrevinService* object) {
  if (!object) return;
  ostrevin::TearDownEngine(ostrevin::EngineTeardown(), ostrevin::EngineOf(object));
  ostrevin::DeleteServiceObject(object);
}
