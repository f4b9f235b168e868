// The small file layer under the data files: positioned reads and writes
// with 64-bit offsets that retry on EINTR and short transfers, opening for
// update that never truncates, and a lock per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OstrevinService/engine/storage/storage_status.h"

namespace ostrevin {

// What one call of the file layer did: err is the errno of the system
// call that refused it (0 when it succeeded); bytes is what a read moved,
// or a file's size, and -1 when refused.
struct [[nodiscard]] IoResult {
  int64_t bytes = 0;
  int err = 0;

  bool ok() const { return err == 0; }
  static IoResult Done(int64_t bytes = 0) { return IoResult{bytes, 0}; }
  // errno now (EIO when it is 0): the failure of the call just made.
  static IoResult FromErrno();
};

// One open file descriptor (closed on destruction). Not shared between
// threads.
class DataFile {
 public:
  DataFile() = default;
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&& other) noexcept;
  DataFile& operator=(DataFile&& other) noexcept;

  // Read-only; kMissing when the file does not exist, kIoError otherwise
  // (with errno when a call failed). Quiet: the status has no line.
  StorageStatus OpenRead(const std::string& path);
  // Read-write, created when missing, never truncated. *created tells
  // whether this call made the file (may be null).
  IoResult OpenUpdate(const std::string& path, bool* created);
  // Read-write like OpenUpdate, but a missing file is made beside its path
  // with `first` as its first bytes and then linked into place, so the path
  // never names a file without its header (a full disk leaves no empty
  // file behind). *created as for OpenUpdate.
  IoResult OpenOrCreate(const std::string& path, const void* first, size_t n, bool* created);
  // A new file for writing only (O_EXCL): for temporary files.
  IoResult CreateNew(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  void Close();

  // Bytes read at offset in .bytes (fewer only at the end of the file).
  IoResult ReadAt(uint64_t offset, void* buf, size_t n) const;
  // Ok when all n bytes were written at offset.
  IoResult WriteAt(uint64_t offset, const void* buf, size_t n) const;
  // The current size in .bytes.
  IoResult Size() const;
  IoResult Truncate(uint64_t size) const;
  IoResult Sync() const;

 private:
  int fd_ = -1;
};

// Lock of one data file, shared by every writer and reader of the same
// path in this process (writers exclusive, readers shared). Taking it again
// on a thread that already holds it exclusively is a no-op, so an importer
// may hold a file across read, merge and rewrite while the operations it
// calls lock as usual. Never take it under quoteStateLock.
class FileLock {
 public:
  enum Mode { kShared, kExclusive };
  FileLock(const std::string& path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  struct Entry;  // the lock shared by every FileLock of one path

 private:
  std::shared_ptr<Entry> entry_;
  Mode mode_;
  bool owned_ = false;
};

// path's directory entry made durable (after a rename).
IoResult SyncParentDirectory(const std::string& path);

}  // namespace ostrevin
