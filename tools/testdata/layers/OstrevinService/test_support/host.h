// Fixture: a test helper on the bottom layer.
#pragma once
#include "OstrevinService/core/log.h"
