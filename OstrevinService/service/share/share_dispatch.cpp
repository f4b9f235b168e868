// Binds the sharing services to the query dispatcher when the library loads.
// Kept in its own file so only binaries that link it whole (the library)
// pull in the dispatcher and all of its sources.
#include "OstrevinService/service/query/query.h"
#include "OstrevinService/service/share/share_query.h"

namespace ostrevin {
namespace {

const bool g_bound = (SetDefaultShareQueryRunner(&ExecuteQuery), true);

}  // namespace
}  // namespace ostrevin
