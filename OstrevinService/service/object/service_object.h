// The exported object: the engine's table of operations, bound to the
// engine it acts on.
#pragma once

#include "ostrevin/ostrevin_service.h"

namespace ostrevin {

class Engine;

// A new object acting on engine, which must outlive it.
OstrevinService* NewServiceObject(Engine& engine);
// Frees the object only; the engine is its owner's to tear down.
void DeleteServiceObject(OstrevinService* object);
// The engine an object made by NewServiceObject acts on.
Engine& EngineOf(OstrevinService* object);

}  // namespace ostrevin
