/*
 * Wraps POSIX descriptors for the data files and serialises access to each path within the
 * process. Transfers carry explicit offsets, so no call depends on a shared file position, and
 * they continue after interrupts and partial results. Failures come back as errno values captured
 * before any cleanup call can overwrite them. The locks live in one process-wide table of weak
 * references, while a per-thread list of exclusively held paths lets nested operations pass
 * through.
 */
#include "OstrevinService/engine/storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

namespace {

// A zero errno becomes EIO, because ok() tests only err and would otherwise take the failure for
// success.
IoResult Refused(int err) { return IoResult{-1, err ? err : EIO}; }

}  // namespace

IoResult IoResult::FromErrno() { return Refused(errno); }

DataFile::~DataFile() { Close(); }

// The source gives up its descriptor, so only one of the two objects closes it.
DataFile::DataFile(DataFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep nothing.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Resetting to -1 makes a second Close harmless, which the open methods rely on when they begin by
// closing.
void DataFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

StorageStatus DataFile::OpenRead(const std::string& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ >= 0) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      // The errno is taken before Close, whose system call may change it.
      const IoResult r = IoResult::FromErrno();
      Close();
      return StorageStatus::Error(StorageCode::kIoError, path, std::string(), r.err);
    }
    // Opening a directory read-only succeeds on POSIX, so the type has to be checked after the
    // open.
    if (S_ISREG(st.st_mode)) return StorageStatus::Ok();
    Close();
    return StorageStatus::Error(StorageCode::kIoError, path);  // a folder or device, no data file
  }
  // ENOTDIR means a parent in the path is not a directory, so the file cannot exist there either.
  if (errno == ENOENT || errno == ENOTDIR) return StorageStatus::Error(StorageCode::kMissing, path);
  return StorageStatus::Error(StorageCode::kIoError, path, std::string(), IoResult::FromErrno().err);
}

IoResult DataFile::OpenUpdate(const std::string& path, bool* created) {
  Close();
  if (created) *created = false;
  // An existing file is opened as it is; only a missing one is created, and
  // O_EXCL tells the two apart without ever truncating.
  for (int attempt = 0; attempt < 4; ++attempt) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) break;
    if (errno == EINTR) continue;
    if (errno != ENOENT) return IoResult::FromErrno();
    // If another process creates the file between the two opens, this fails with EEXIST and the
    // next round opens that file. Four rounds bound the exchange.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      if (created) *created = true;
      break;
    }
    if (errno != EEXIST && errno != EINTR) return IoResult::FromErrno();
  }
  if (fd_ < 0) return IoResult::FromErrno();
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const IoResult r = Refused(errno ? errno : EISDIR);
    Close();
    return r;
  }
  return IoResult::Done();
}

// For an existing file, first and n are ignored and the content stays as it is; the caller has to
// check the header itself.
IoResult DataFile::OpenOrCreate(const std::string& path, const void* first, size_t n, bool* created) {
  Close();
  if (created) *created = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd_ = fd;
      struct stat st;
      if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const IoResult r = Refused(errno ? errno : EISDIR);
        Close();
        return r;
      }
      return IoResult::Done();
    }
    if (errno != ENOENT) return IoResult::FromErrno();
    // Made whole beside the path, then linked in: link never replaces a
    // file another writer made meanwhile.
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    // Any leftover .new file was unlinked just above, so O_EXCL does not trip over an interrupted
    // earlier attempt.
    do {
      fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return IoResult::FromErrno();
    // fd_ is set before the write because WriteAt works on the member.
    fd_ = fd;
    const IoResult wrote = WriteAt(0, first, n);
    if (!wrote.ok()) {
      Close();
      ::unlink(fresh.c_str());
      return wrote;
    }
    int r = ::link(fresh.c_str(), path.c_str());
    if (r != 0 && errno != EEXIST) {
      // A filesystem without hard links: rename (the writers of one path
      // are serialised by its FileLock).
      r = ::rename(fresh.c_str(), path.c_str());
    }
    // Saved before the unlink, which may set errno itself. After a rename the .new name is already
    // gone and that unlink simply fails.
    const int saved = errno;
    ::unlink(fresh.c_str());
    // The open descriptor stays valid: the file now lives under path, and only its temporary name
    // was removed.
    if (r == 0) {
      if (created) *created = true;
      return IoResult::Done();
    }
    // Someone else's file holds the path. Ours is dropped, and the next round opens theirs.
    Close();
    if (saved != EEXIST) return Refused(saved);
  }
  return Refused(EEXIST);
}

IoResult DataFile::CreateNew(const std::string& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0 ? IoResult::Done() : IoResult::FromErrno();
}

// Reaching the end of the file is not an error: the result is ok with fewer bytes, so callers must
// compare .bytes with the size they asked for.
IoResult DataFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
  if (fd_ < 0) return Refused(EBADF);
  // off_t is signed, so the end of the range must not pass INT64_MAX. An offset of INT64_MAX - 3
  // with n = 4 is refused.
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return Refused(EINVAL);
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return IoResult::FromErrno();
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return IoResult::Done(static_cast<int64_t>(done));
}

// When a later chunk fails, the chunks before it stay in the file, so a refused write may have
// changed part of the range.
IoResult DataFile::WriteAt(uint64_t offset, const void* buf, size_t n) const {
  if (fd_ < 0) return Refused(EBADF);
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return Refused(EINVAL);
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return IoResult::FromErrno();
    }
    // Treating zero progress as a full disk keeps the loop from spinning forever.
    if (w == 0) return Refused(ENOSPC);
    done += static_cast<size_t>(w);
  }
  return IoResult::Done(static_cast<int64_t>(done));
}

IoResult DataFile::Size() const {
  struct stat st;
  if (fd_ < 0) return Refused(EBADF);
  if (::fstat(fd_, &st) != 0) return IoResult::FromErrno();
  return IoResult::Done(static_cast<int64_t>(st.st_size));
}

IoResult DataFile::Truncate(uint64_t size) const {
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? IoResult::Done() : IoResult::FromErrno();
}

IoResult DataFile::Sync() const {
  if (fd_ < 0) return Refused(EBADF);
  return ::fdatasync(fd_) == 0 ? IoResult::Done() : IoResult::FromErrno();
}

// Uses the text before the last slash: a.bin gives ".", /a.bin gives "/", and /d/a.bin gives "/d".
IoResult SyncParentDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoResult::FromErrno();
  // The result is fixed before the close so that a later errno cannot replace it.
  const IoResult r = ::fsync(fd) == 0 ? IoResult::Done() : IoResult::FromErrno();
  ::close(fd);
  return r;
}

// One entry per path in use; entries live while a FileLock refers to them.
struct FileLock::Entry {
  std::string path;
  SharedMutex mu;
};

namespace {

// Weak references let an entry die with its last FileLock. Paths are compared as text, so two
// spellings of one file get separate locks.
struct LockTable {
  Mutex mu;
  std::map<std::string, std::weak_ptr<FileLock::Entry>> entries GUARDED_BY(mu);
};

LockTable& Table() {
  static LockTable table;
  return table;
}

// Paths this thread holds exclusively, so nested operations on them skip
// the lock instead of deadlocking.
thread_local std::vector<std::string> heldExclusive;

}  // namespace

// The analysis cannot follow a lock chosen by path at run time and held
// from the constructor to the destructor.
FileLock::FileLock(const std::string& path, Mode mode) NO_THREAD_SAFETY_ANALYSIS : mode_(mode) {
  // owned_ stays false here, so the inner destructor leaves the outer lock in place. Shared holds
  // are not recorded, so a thread must release its shared lock before asking for the exclusive
  // one.
  if (std::find(heldExclusive.begin(), heldExclusive.end(), path) != heldExclusive.end()) return;
  {
    LockTable& locks = Table();
    // Held only for the lookup and released before waiting on the entry, so a wait for one file
    // does not stall users of others.
    MutexLock g(&locks.mu);
    auto& table = locks.entries;
    auto it = table.find(path);
    // An expired reference yields null, and a new entry then takes its place.
    if (it != table.end()) entry_ = it->second.lock();
    if (!entry_) {
      entry_ = std::make_shared<Entry>();
      entry_->path = path;
      table[path] = entry_;
    }
    // Forget paths no longer in use once the table grows.
    if (table.size() > 256) {
      // The entry just taken survives the sweep because entry_ holds a reference to it.
      for (auto e = table.begin(); e != table.end();) e = e->second.expired() ? table.erase(e) : std::next(e);
    }
  }
  if (mode_ == kExclusive) {
    entry_->mu.Lock();
    heldExclusive.push_back(path);
  } else {
    entry_->mu.LockShared();
  }
  owned_ = true;
}

FileLock::~FileLock() NO_THREAD_SAFETY_ANALYSIS {
  if (!owned_) return;
  if (mode_ == kExclusive) {
    // The path leaves the list before the unlock, while this thread still owns the lock.
    auto it = std::find(heldExclusive.begin(), heldExclusive.end(), entry_->path);
    if (it != heldExclusive.end()) heldExclusive.erase(it);
    entry_->mu.Unlock();
  } else {
    entry_->mu.UnlockShared();
  }
  entry_.reset();
}

}  // namespace ostrevin
