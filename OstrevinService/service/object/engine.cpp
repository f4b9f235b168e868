#include "OstrevinService/service/object/engine.h"

namespace ostrevin {

Engine::Engine() = default;

Engine::~Engine() = default;

}  // namespace ostrevin
