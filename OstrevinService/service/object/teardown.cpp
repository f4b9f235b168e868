/*
 * Shuts an engine down by calling a table of function pointers in a fixed order. The lambdas
 * capture nothing, so each step reaches its part only through the Engine passed in. TearDownEngine
 * takes the table as a parameter, which lets another set of steps run in the same order.
 */
#include "OstrevinService/service/object/teardown.h"

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin {

namespace {

// Positional, one line per step: a step left out fails to compile, a step
// without a definition fails to link.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constexpr TeardownSteps kEngineTeardown = {
    [](Engine& e) { slot::StopMarketData(e.connection()); },
    [](Engine& e) { slot::StopTrader(e.trader()); },
    [](Engine& e) { slot::StopBackgroundTasks(e.tasks()); },
    [](Engine& e) { slot::SaveBaseDatabase(e.baseDb()); },
    [](Engine& e) { e.state().events.StopDispatcher(); },
    [](Engine& e) { slot::StopShareServices(e.share()); },
    [](Engine& e) { slot::StopDataCenterClient(e.dataCentre()); },
    [](Engine& e) { e.state().events.SetCallback(nullptr); },
};
#pragma GCC diagnostic pop

}  // namespace

// No pointer is checked, so every member of steps must be set.
void TearDownEngine(const TeardownSteps& steps, Engine& engine) {
  steps.stopMarketData(engine);
  steps.stopTrader(engine);
  steps.stopBackgroundTasks(engine);
  steps.saveBaseDatabase(engine);
  steps.stopEventDispatcher(engine);
  steps.stopShareServices(engine);
  steps.stopDataCenterClient(engine);
  // Comes after the dispatcher has stopped, because events still queued at that point need the
  // callback.
  steps.detachHost(engine);
}

const TeardownSteps& EngineTeardown() { return kEngineTeardown; }

}  // namespace ostrevin
