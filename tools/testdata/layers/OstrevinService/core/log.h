// Fixture: the log, at the bottom of the engine.
#pragma once
#include "common/text.h"
