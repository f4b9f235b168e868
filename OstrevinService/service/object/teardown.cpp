#include "OstrevinService/service/object/teardown.h"

#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin {

namespace {

void DetachHost() { SetHostCallback(nullptr); }

// Positional, one line per step: a step left out fails to compile, a step
// without a definition fails to link.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constexpr TeardownSteps kEngineTeardown = {
    &slot::StopMarketData,
    &slot::StopTrader,
    &slot::StopBackgroundTasks,
    &slot::SaveBaseDatabase,
    &StopEventDispatcher,
    &slot::StopShareServices,
    &slot::StopDataCenterClient,
    &DetachHost,
};
#pragma GCC diagnostic pop

}  // namespace

void TearDownEngine(const TeardownSteps& steps) {
  steps.stopMarketData();
  steps.stopTrader();
  steps.stopBackgroundTasks();
  steps.saveBaseDatabase();
  steps.stopEventDispatcher();
  steps.stopShareServices();
  steps.stopDataCenterClient();
  steps.detachHost();
}

const TeardownSteps& EngineTeardown() { return kEngineTeardown; }

}  // namespace ostrevin
