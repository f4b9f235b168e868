// What a data-file reader or writer found, as a value: ok, or what failed,
// the file's path, the errno of a refused system call, and the GBK log
// lines the failure makes (written by the caller at its top, once). Cheap
// on the ok path: one null pointer; a failure allocates its details.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrevin {

enum class StorageCode : uint8_t {
  kOk,
  kMissing,          // no such file
  kEmpty,            // a valid file without the records asked for
  kShortHeader,      // the file ends inside its header
  kForeignMagic,     // another kind of file
  kRecordSize,       // record size (or the file's length) not the kind's
  kKeyMismatch,      // the header names another instrument or trading day
  kBadGeometry,      // impossible counts or block layout in the header
  kTruncated,        // the file ends inside the records its header counts
  kIoError,          // the system refused a call; errno() tells why
  kNoMemory,         // the records did not fit in memory
  kInvalidArgument,  // a code, path or value the call refuses
  kLimit,            // the write would pass the file's capacity
};

class [[nodiscard]] StorageStatus {
 public:
  StorageStatus() = default;  // ok
  StorageStatus(const StorageStatus& other) : rep_(other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr) {}
  StorageStatus& operator=(const StorageStatus& other) {
    if (this != &other) rep_ = other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr;
    return *this;
  }
  StorageStatus(StorageStatus&&) noexcept = default;
  StorageStatus& operator=(StorageStatus&&) noexcept = default;

  static StorageStatus Ok() { return StorageStatus(); }
  // A failure; line (GBK) is its log line, empty for a quiet one.
  static StorageStatus Error(StorageCode code, std::string path, std::string line = std::string(), int err = 0);
  // A file the caller found damaged while it had it open: its line is
  // reported with the path, once while the file stays as it is.
  static StorageStatus Damaged(StorageCode code, std::string path, std::string line);

  bool ok() const { return rep_ == nullptr; }
  StorageCode code() const { return rep_ ? rep_->code : StorageCode::kOk; }
  // Damage found in the file (reported once with the path, see Damaged).
  bool damaged() const { return rep_ && rep_->damaged; }
  const std::string& path() const { return rep_ ? rep_->path : Empty(); }
  // errno of the refused call (kIoError), else 0.
  int err() const { return rep_ ? rep_->err : 0; }
  // The failure's own log line (GBK), empty when it is quiet.
  const std::string& line() const { return rep_ ? rep_->line : Empty(); }
  // Lines written after it every time (warnings of a partial read, the line
  // of a reader that wraps another).
  const std::vector<std::string>& notes() const { return rep_ ? rep_->notes : EmptyNotes(); }

  // Adds a note, making an ok status a quiet failure of code at path.
  void AddNote(StorageCode code, std::string line, const std::string& path = std::string());
  // "ok", or the code's name, the path and errno: for tests and messages.
  std::string ToString() const;

 private:
  struct Rep {
    StorageCode code;
    bool damaged;
    int err;
    std::string path;
    std::string line;
    std::vector<std::string> notes;
  };
  static const std::string& Empty();
  static const std::vector<std::string>& EmptyNotes();

  std::unique_ptr<Rep> rep_;
};

// The code's name ("ok", "missing", "empty", "short header" ...).
const char* StorageCodeName(StorageCode code);

}  // namespace ostrevin
