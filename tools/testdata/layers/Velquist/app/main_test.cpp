// Fixture: a test may drive the simulated front.
#include "ctp/sim_front.h"
#include "ostrevin/api.h"
