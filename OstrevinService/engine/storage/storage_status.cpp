/*
 * Builds and prints failure statuses. The details live in a heap Rep whose absence means ok, so
 * making a Rep is what turns a status into a failure. Damaged builds on Error, and AddNote can add
 * to either or create a Rep itself.
 */
#include "OstrevinService/engine/storage/storage_status.h"

#include <cstring>
#include <utility>

namespace ostrevin {

StorageStatus StorageStatus::Error(StorageCode code, std::string path, std::string line, int err) {
  StorageStatus s;
  s.rep_ = std::make_unique<Rep>(Rep{code, false, err, std::move(path), std::move(line), {}});
  return s;
}

StorageStatus StorageStatus::Damaged(StorageCode code, std::string path, std::string line) {
  StorageStatus s = Error(code, std::move(path), std::move(line));
  s.rep_->damaged = true;
  return s;
}

// On a failed status only the line is used: adding a kEmpty note to a kIoError leaves code and
// path as they were.
void StorageStatus::AddNote(StorageCode code, std::string line, const std::string& path) {
  if (!rep_) rep_ = std::make_unique<Rep>(Rep{code, false, 0, path, std::string(), {}});
  rep_->notes.push_back(std::move(line));
}

// path() and line() return references, so an ok status needs a string that outlives the call.
const std::string& StorageStatus::Empty() {
  static const std::string empty;
  return empty;
}

const std::vector<std::string>& StorageStatus::EmptyNotes() {
  static const std::vector<std::string> empty;
  return empty;
}

std::string StorageStatus::ToString() const {
  if (ok()) return "ok";
  std::string s = StorageCodeName(code());
  if (damaged()) s += " (damaged)";
  if (!path().empty()) s += ": " + path();
  if (err() != 0) s += std::string(" (") + std::strerror(err()) + ")";
  return s;
}

// There is no default case, so compilers can warn about an enumerator without a name; values
// outside the enum end at "unknown".
const char* StorageCodeName(StorageCode code) {
  switch (code) {
    case StorageCode::kOk: return "ok";
    case StorageCode::kMissing: return "missing";
    case StorageCode::kEmpty: return "empty";
    case StorageCode::kShortHeader: return "short header";
    case StorageCode::kForeignMagic: return "foreign magic";
    case StorageCode::kRecordSize: return "record size";
    case StorageCode::kKeyMismatch: return "key mismatch";
    case StorageCode::kBadGeometry: return "bad geometry";
    case StorageCode::kTruncated: return "truncated";
    case StorageCode::kIoError: return "io error";
    case StorageCode::kNoMemory: return "no memory";
    case StorageCode::kInvalidArgument: return "invalid argument";
    case StorageCode::kLimit: return "limit";
  }
  return "unknown";
}

}  // namespace ostrevin
