// Points the installed engine's data directory elsewhere, for tests that
// have no engine state of their own to set it on (a host events installed by
// a RecordingHost or a TestHostEvents is enough).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "OstrevinService/core/host_events.h"

namespace ostrevin::testing {

inline void SetInstalledDataDirectory(const std::string& path) {
  if (HostEvents* events = InstalledHostEvents()) {
    events->dataRoot().Set(path);
  } else if (!path.empty()) {
    ADD_FAILURE() << "no host events installed to take the data directory " << path;
  }
}

}  // namespace ostrevin::testing
