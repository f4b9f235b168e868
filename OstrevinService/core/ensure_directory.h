// Directory creation for the data files and the log.
#pragma once

namespace ostrevin {

// Creates path (UTF-8) and its parents. False for a path of 260 bytes or
// more, or when it exists but is not a directory.
bool EnsureDirectory(const char* path);

}  // namespace ostrevin
