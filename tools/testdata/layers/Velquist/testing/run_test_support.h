// Fixture: a helper of tests may drive the simulated front too.
#pragma once
#include "ctp/sim_front.h"
