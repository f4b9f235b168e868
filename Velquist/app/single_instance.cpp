/*
 * Takes an exclusive flock without waiting and hands the open descriptor to the caller, because
 * closing it would release the lock.
 */
#include "Velquist/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velquist {

InstanceLock EnsureSingleInstance(const std::string& lockPath, int* fd, std::string* error) {
  int f = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) {
    *error = lockPath + ": " + std::strerror(errno);
    return InstanceLock::Failed;
  }
  int r;
  do {
    r = ::flock(f, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Saved first, since close may overwrite errno before it is tested.
    int e = errno;
    ::close(f);
    if (e == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
    *error = lockPath + ": " + std::strerror(e);
    return InstanceLock::Failed;
  }
  *fd = f;
  return InstanceLock::Acquired;
}

}  // namespace velquist
