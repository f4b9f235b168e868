// Comma lists of identifiers and their IN-list parameters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevin {

// The pieces of text split at every comma, as they stand; keepEmpty decides
// whether empty pieces stay. Null or empty text gives no pieces.
std::vector<std::string_view> SplitCommaList(const char* text, bool keepEmpty);

// The distinct pieces, in first-seen order, cut into groups of at most
// perGroup (>= 1): one statement's IN list each, within SQLite's limit.
std::vector<std::vector<std::string_view>> InListGroups(const std::vector<std::string_view>& pieces,
                                                        size_t perGroup);

// Appends value to list with a comma between entries.
void AppendCommaItem(std::string* list, std::string_view value);

}  // namespace ostrevin
