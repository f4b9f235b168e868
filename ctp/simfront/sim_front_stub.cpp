#include "ctp/sim_front.h"
