// Fixture: a shared helper.
#pragma once
#include "ostrevin/api.h"
