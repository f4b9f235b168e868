#include "OstrevinService/core/mutex.h"

namespace ostrevin::lock_internal {

__thread int held __attribute__((tls_model("initial-exec"))) = 0;

}  // namespace ostrevin::lock_internal
