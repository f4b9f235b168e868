// Fixture: one include reaches up into the engine.
#include "canvas.h"
#include "common/text.h"
#include "OstrevinService/engine/state.h"
#include <vector>
