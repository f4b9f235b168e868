// The engine's teardown: the steps DeleteDataClass runs, as a table so the
// order can be read in one place and checked with recording steps.
#pragma once

namespace ostrevin {

class Engine;

// One step per member, in the order TearDownEngine runs them. Each returns
// only when what it stops has stopped (bounded waits inside).
struct TeardownSteps {
  void (*stopMarketData)(Engine&);        // stop accepting quotes; the workers' final flush; release the MD API
  void (*stopTrader)(Engine&);            // release the trader API; wipe the password
  void (*stopBackgroundTasks)(Engine&);   // wait (bounded) for import / main-contract / night-flag tasks
  void (*saveBaseDatabase)(Engine&);      // save FutureBase.db when it changed
  void (*stopEventDispatcher)(Engine&);   // hand the host what is queued, stop the thread
  void (*stopShareServices)(Engine&);     // HTTP and TCP services: wake, join
  void (*stopDataCenterClient)(Engine&);  // the TCP client's keep-alive thread
  void (*detachHost)(Engine&);            // the host is never called again
};

// Runs the steps in member order. FutureBase.db is saved only after every
// writer of it has stopped: the workers' final flush (MarketCache rows), the
// trader (reference rows) and the background tasks (main contracts, night
// flags); a save before them would lose what they write last.
void TearDownEngine(const TeardownSteps& steps, Engine& engine);

// The library's steps.
const TeardownSteps& EngineTeardown();

}  // namespace ostrevin
