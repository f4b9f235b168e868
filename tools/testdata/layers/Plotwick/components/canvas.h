// Fixture: a widget beside its own header.
#pragma once
#include <string>
