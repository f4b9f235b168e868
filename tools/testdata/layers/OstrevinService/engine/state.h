// Fixture: an engine header.
#pragma once
#include "common/text.h"
#include "OstrevinService/core/log.h"
