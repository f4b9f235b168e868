// Fixture: the service uses the engine and core.
#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/state.h"
