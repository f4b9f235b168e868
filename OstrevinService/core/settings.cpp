#include "OstrevinService/core/settings.h"

namespace ostrevin {

Settings& EngineSettings() {
  static Settings* s = new Settings();  // never destroyed: workers may read it during unload
  return *s;
}

}  // namespace ostrevin
