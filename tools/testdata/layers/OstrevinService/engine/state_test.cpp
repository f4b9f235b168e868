// Fixture: an engine test may use the test helpers and the simulated front.
#include "OstrevinService/engine/state.h"
#include "OstrevinService/test_support/host.h"
#include "ctp/sim_front.h"
