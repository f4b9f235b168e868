// What the storage writers share.
#pragma once

#include <string>

namespace ostrevin {

// Why a write failed: the writer's log line (GBK, not yet written) and
// whether the system refused the input or output (a full or failing disk)
// rather than the writer refusing the file (a damaged one).
struct WriteFailure {
  std::string line;
  bool io = false;
};

}  // namespace ostrevin
