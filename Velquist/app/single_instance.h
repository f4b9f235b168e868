// One Velquist per user: an exclusive flock on a lock file, taken before
// anything is loaded and held (the descriptor left open, O_CLOEXEC) until
// the process ends. A second instance sees HeldElsewhere.
#pragma once

#include <string>

namespace velquist {

enum class InstanceLock {
  Acquired,       // ours for the life of the process; *fd stays open
  HeldElsewhere,  // another process holds it
  Failed,         // the file cannot be opened or locked; *error says why
};

InstanceLock EnsureSingleInstance(const std::string& lockPath, int* fd, std::string* error);

}  // namespace velquist
