/*
 * Cuts comma lists into pieces, deals the distinct pieces into groups for IN lists, and joins
 * values back into a list. Pieces and groups are views, so the caller's text must outlive both.
 */
#include "OstrevinService/service/basedb/comma_list.h"

#include <unordered_set>

namespace ostrevin {

std::vector<std::string_view> SplitCommaList(const char* text, bool keepEmpty) {
  std::vector<std::string_view> pieces;
  if (!text || !*text) return pieces;
  std::string_view rest(text);
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    // Checked after the push, so a trailing comma still counts: "a," with keepEmpty gives "a" and
    // an empty piece.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return pieces;
}

std::vector<std::vector<std::string_view>> InListGroups(const std::vector<std::string_view>& pieces,
                                                        size_t perGroup) {
  if (perGroup == 0) perGroup = 1;
  std::vector<std::vector<std::string_view>> groups;
  std::unordered_set<std::string_view> seen;
  for (std::string_view p : pieces) {
    if (!seen.insert(p).second) continue;
    if (groups.empty() || groups.back().size() >= perGroup) groups.emplace_back();
    groups.back().push_back(p);
  }
  return groups;
}

void AppendCommaItem(std::string* list, std::string_view value) {
  if (!list->empty()) list->push_back(',');
  list->append(value);
}

}  // namespace ostrevin
