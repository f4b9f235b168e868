#include "OstrevinService/service/object/teardown.h"

#include "OstrevinService/service/core/host_events.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin {

namespace {

void DetachHost() { SetHostCallback(nullptr); }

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

constexpr bool EveryStepSet(const TeardownSteps& s) {
  return s.stopMarketData && s.stopTrader && s.stopBackgroundTasks && s.saveBaseDatabase &&
         s.stopEventDispatcher && s.stopShareServices && s.stopDataCenterClient && s.detachHost;
}
static_assert(EveryStepSet(kEngineTeardown), "a teardown step is missing");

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
