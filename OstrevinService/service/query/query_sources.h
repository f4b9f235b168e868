// The subscribed list, declared here so the query layer does not pull in
// the market-data client's CTP headers (defined by the live engine).
#pragma once

#include <string>

namespace ostrevin {

// The comma-separated subscribed list as last handed to the host (a copy
// taken under its lock).
std::string SubscribedListText();

}  // namespace ostrevin
