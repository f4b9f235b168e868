// The two heap blocks the GUI code uses as text and byte buffers. Both are
// values that free themselves; an allocation that fails throws
// std::bad_alloc like any other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin {

// A text of n spaces (its terminator follows them).
inline std::string AllocSpaceText(size_t n) { return std::string(n, ' '); }

// n zero bytes; size() is its length.
inline std::vector<unsigned char> AllocByteBuffer(size_t n) { return std::vector<unsigned char>(n, 0); }

}  // namespace ostrevin
